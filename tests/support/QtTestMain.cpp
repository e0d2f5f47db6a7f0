// main() for tests that need a QApplication. Works under an X server (Xvfb)
// and, without a display, on Qt's offscreen platform.
#include "support/TestEnv.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        processEnv.setVar("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
