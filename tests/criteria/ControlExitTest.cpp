// A control's exit rule: a control destroyed while it has the focus is not
// left, so no rule runs on a part that is being torn down.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "CriteriaTestHost.h"
#include "criteria/ContentsGroup.h"
#include "criteria/DatePage.h"
#include "criteria/FileKindPanel.h"
#include "criteria/FindControl.h"
#include "criteria/SizePage.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

struct TPart {
    QWidget* Part;
    QWidget* Control; // the control with an exit rule that holds the focus
};

TEST(ControlExit, DestroyedWithTheFocusRunsNoRule) {
    const struct {
        const char* Name;
        std::function<TPart(TCriteriaTestHost&)> Make;
    } cases[] = {
        {"size box",
         [](TCriteriaTestHost& aHost) {
             auto* page = new TSizePage(aHost, nullptr);
             Control<QLineEdit>(page, "eMinSize")
                 ->setEnabled(true); // its rule reads the max bound, gone by then
             return TPart{page, Control<QLineEdit>(page, "eMinSize")};
         }},
        {"date picker",
         [](TCriteriaTestHost& aHost) {
             auto* page = new TDatePage(aHost, nullptr);
             Control<QDateEdit>(page, "dtMaxCDate")->setEnabled(true);
             return TPart{page, Control<QDateEdit>(page, "dtMaxCDate")};
         }},
        {"search text",
         [](TCriteriaTestHost& aHost) {
             auto* group = new TContentsGroup(aHost, nullptr);
             Control<QCheckBox>(group, "cbRegExp")->setChecked(true);
             Control<THistoryComboBox>(group, "eRegEx")
                 ->setEditText(QStringLiteral("(")); // would be reported when left
             return TPart{group, Control<THistoryComboBox>(group, "eRegEx")};
         }},
        {"extensions",
         [](TCriteriaTestHost& aHost) {
             auto* panel = new TFileKindPanel(aHost, nullptr);
             return TPart{panel, Control<THistoryComboBox>(panel, "eExtExc")};
         }},
    };
    for (const auto& c : cases) {
        TCriteriaTestHost host;
        TPartWindow window;
        const TPart part = c.Make(host);
        ASSERT_TRUE(window.Show(part.Part)) << c.Name;
        part.Control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(part.Control->hasFocus()) << c.Name;
        host.ResetCounts();
        delete part.Part;
        EXPECT_EQ(host.Descriptions, 0) << c.Name;
        EXPECT_TRUE(host.Errors.isEmpty()) << c.Name;
    }
}

} // namespace
