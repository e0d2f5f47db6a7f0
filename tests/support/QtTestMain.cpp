// main() for tests that need a QApplication. Qt runs on its offscreen
// platform unless QT_QPA_PLATFORM asks for another: tests run in parallel and
// must not share one X server's clipboard, focus or windows. Test programs
// built with X_DISPLAY keep DISPLAY, so code that talks to the X server itself
// (global hot keys) is tested there.
#include "support/TestEnv.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    if (!std::getenv("QT_QPA_PLATFORM")) {
        processEnv.setVar("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
