// main() for tests that need a QApplication. Qt runs on its offscreen
// platform unless QT_QPA_PLATFORM asks for another: tests run in parallel and
// must not share one X server's clipboard, focus or windows. Test programs
// built with X_DISPLAY keep DISPLAY, so code that talks to the X server itself
// (global hot keys) is tested there. After the last test every worker thread
// is stopped and joined before the application object goes (WorkersAtEnd.h).
#include "support/TestEnv.h"
#include "support/WorkersAtEnd.h"

#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    if (!std::getenv("QT_QPA_PLATFORM")) {
        processEnv.setVar("QT_QPA_PLATFORM", "offscreen");
    }
    auto app = std::make_unique<QApplication>(argc, argv);
    int result = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    result = dvtest::stopWorkersBeforeApplicationEnds(result);
    app.reset();
    return dvtest::checkWorkersAfterApplicationEnded(result);
}
