// main() for tests that need a QApplication. Qt runs on its offscreen
// platform unless QT_QPA_PLATFORM asks for another: tests run in parallel and
// must not share one X server's clipboard, focus or windows. Test programs
// built with X_DISPLAY keep DISPLAY, so code that talks to the X server itself
// (global hot keys) is tested there. After the last test every worker thread
// is stopped and joined before the application object goes (WorkersAtEnd.h).
// A case that asked the program to end (a restart, a quit) leaves the next
// case a program that runs on. A broken pipe or socket (the X server's
// connection too) is ignored as the programs ignore it: the write fails and
// the toolkit or the case says what broke, where the signal would end the run
// without a word. Every case starts with the toolkit's own message handler:
// one that an earlier case installed and could not put back (an assertion
// ended it first) neither swallows a later case's messages nor hands them on.
#include "platform/gui/NestedLoop.h"
#include "platform/process/BrokenPipes.h"
#include "support/TestEnv.h"
#include "support/WorkersAtEnd.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class ProgramEndReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        if (!platform::programEnding()) {
            return;
        }
        platform::forgetProgramEndForTest();
        // The toolkit keeps every loop from running until its main loop runs
        // again: one short run of it lets the next case's loops run.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

class MessageHandlerReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { qInstallMessageHandler(nullptr); }
};

} // namespace

int main(int argc, char **argv)
{
    platform::ignoreBrokenPipes();
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    if (!std::getenv("QT_QPA_PLATFORM")) {
        processEnv.setVar("QT_QPA_PLATFORM", "offscreen");
    }
    auto app = std::make_unique<QApplication>(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramEndReset);
    ::testing::UnitTest::GetInstance()->listeners().Append(new MessageHandlerReset);
    int result = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    result = dvtest::stopWorkersBeforeApplicationEnds(result);
    app.reset();
    return dvtest::checkWorkersAfterApplicationEnded(result);
}
