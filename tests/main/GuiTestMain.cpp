// The window tests' entry point: a widget application object for the whole run.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

#include "common/TestEnvironment.h"

int main(int argc, char** argv) {
    trawlex::test::PinTestEnvironment(); // before Qt reads the locale
    // No display needed, also when run by hand or listed by CTest; a caller's
    // own choice of platform stays.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
