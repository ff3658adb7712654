// The About box: its text stands clear of both sides of the picture.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "mainwindow/AboutForm.h"

namespace trawlex {
namespace {

TEST(AboutForm, TheTextKeepsTheSameRoomOnTheRightAsOnTheLeft) {
    TfrmAbout about({});
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QRect text(about.lText->mapTo(about.ImgAbout, about.lText->contentsRect().topLeft()),
                     about.lText->contentsRect().size());
    EXPECT_GT(text.left(), 0);
    EXPECT_EQ(about.ImgAbout->width() - 1 - text.right(), text.left());
    EXPECT_FALSE(about.lText->text().isEmpty());
}

} // namespace
} // namespace trawlex
