// The test programs' entry point: Qt's application object exists for the whole run.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/TestEnvironment.h"

int main(int argc, char** argv) {
    trawlex::test::PinTestEnvironment(); // before Qt reads the locale
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
