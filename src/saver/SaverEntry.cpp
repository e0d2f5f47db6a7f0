#include "saver/SaverEntry.h"

#include "platform/gui/FocusRing.h"
#include "platform/gui/ToolkitTranslation.h"
#include "platform/gui/fit/WindowFitter.h"
#include "saver/settings/ConfigDialog.h"
#include "saver/SaverApp.h"
#include "saver/settings/SaverCommandLine.h"
#include "saver/settings/SaverService.h"
#include "saver/view/WebEnvironment.h"

#include <QApplication>

namespace vx {

namespace {

int runSaver(const SaverCommand &cmd)
{
    CSaverApp run;
    const int code = cmd.mode == SaverMode::FullScreen ? run.RunFull() : run.RunPreview(cmd.window);
    run.Shutdown();
    return code;
}

} // namespace

void PrepareSaverApplication(QApplication &app)
{
    app.setQuitOnLastWindowClosed(false);
    platform::installChineseToolkitTexts();
    platform::installFocusRing();
    // The configuration window lies wholly on a screen, whatever the screens do.
    platform::installWindowFitter();
}

int RunSaverEntry(int argc, char **argv)
{
    // Before the application object and any thread.
    PrepareBrowserProcess();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterSaverScheme();

    const SaverCommand cmd = ParseSaverCommandLine(CommandLineTail(argc, argv), argc > 1);
    if (cmd.mode == SaverMode::LockSwitch) {
        return RunLockScreenSwitch(cmd.hideLockScreen); // no window, no browser
    }

    // Qt sees no arguments of ours (it would take "-session" and friends for itself).
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    PrepareSaverApplication(app);

    int code = 1;
    switch (cmd.mode) {
    case SaverMode::FullScreen:
    case SaverMode::Preview:
        code = runSaver(cmd);
        break;
    case SaverMode::Config: {
        CConfigDialog dialog(cmd.window);
        code = dialog.Run();
        break;
    }
    case SaverMode::LockSwitch:
        break;
    }
    return code & 0xFF;
}

} // namespace vx
