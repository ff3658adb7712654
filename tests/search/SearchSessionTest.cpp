// The session assembled: one search through it reaches every part it wires
// (walk, script, post-filtering with hashes, shading, messages, export), and
// the parts a driver attaches later can be swapped and taken away.
#include <gtest/gtest.h>

#include <QFile>

#include "PassFixture.h"
#include "common/Printers.h"
#include "core/CommandLine.h"
#include "search/CsvExport.h"
#include "search/SearchDescriber.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

class TFixedDescriber : public TSearchDescriber {
public:
    QString DescribeSearch() override { return QStringLiteral("the words"); }
};

class SearchSession : public testing::Test {
protected:
    TTempTree Tree;
    TSearchSettings Settings;
    TRunMessages Messages;
    TSearchSession Session{Settings, std::make_unique<TFakeProgressSink>(), Messages};
    TFakePostScript Script;
};

TEST_F(SearchSession, OneSearchReachesEveryPartItWires) {
    Tree.CreateFile(QStringLiteral("a/one.txt"), "same");
    Tree.CreateFile(QStringLiteral("b/two.txt"), "same");
    Tree.CreateFile(QStringLiteral("b/other.txt"), "diff");
    Tree.CreateFile(QStringLiteral("b/alone.txt"), "12345");
    Settings.SearchPath = QStringList{Tree.Root(), Tree.Path(QStringLiteral("missing/"))};
    Settings.IgnoreFolders = true;
    Settings.HashType = EHT_SHA2;
    Settings.OnlyDupes = true;
    Session.SetScriptRunners(&Script);
    TFixedDescriber describer;
    Session.SetSearchDescriber(&describer);
    Session.Rows().SetResultSort(RC_Hash, Qt::AscendingOrder);

    Session.Run().DescribeSearchPanel(true);
    ASSERT_TRUE(Session.Run().RunSearch(true));
    EXPECT_EQ(Session.Run().SearchDesc(), QStringLiteral("the words"));
    // Walk, then the post-filter with its hash pass: only the twins stay,
    // shaded from the run's hash counts.
    QStringList names;
    for (int i = 0; i < Session.Rows().RowCount(); ++i) {
        names << Session.Rows().RowData(i)->Filename.mid(Tree.Root().size());
        EXPECT_EQ(Session.Rows().RowShade(i), TRowShade::Light);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"a/one.txt", "b/two.txt"}));
    // The script took part in the walk and in the post-filtering.
    EXPECT_TRUE(Script.Calls.contains(QStringLiteral("Prepare")));
    EXPECT_TRUE(Script.Calls.contains(QStringLiteral("PostIncludeEx")));
    EXPECT_EQ(Script.Includes, 4);
    // The path that could not be walked reached the driver's messages.
    ASSERT_EQ(Messages.Shown.size(), 1);
    EXPECT_TRUE(Messages.Shown[0].startsWith(QStringLiteral("N "))) << Messages.Shown[0].toStdString();
    EXPECT_TRUE(Session.Sink().StatusText().contains(QStringLiteral("2 items found")))
        << Session.Sink().StatusText().toStdString();

    // The export writes the session's rows.
    const QString csv = Tree.Path(QStringLiteral("out.csv"));
    ASSERT_TRUE(Session.Export().ExportCsv(csv, nullptr, false, 1, NoRowLimit, QString()));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString text(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_EQ(text.count(QStringLiteral("one.txt")) + text.count(QStringLiteral("two.txt")), 2);

    // Without the script the walk keeps every file again, the export among them.
    Session.SetScriptRunners(nullptr);
    Script.Include = [](const TTreeData&) { return false; };
    Settings.OnlyDupes = false;
    Settings.HashType = EHT_None;
    Settings.SearchPath = QStringList{Tree.Root()};
    ASSERT_TRUE(Session.Run().RunSearch(true));
    EXPECT_EQ(Session.Rows().RowCount(), 5);
}

} // namespace
