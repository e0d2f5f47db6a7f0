/*
 * Takes the process from argv to its exit code. The command line is parsed first, and a bad one
 * ends the run before the start-up settles folders or opens the log. Start-up then fills the
 * missing options, the run may be handed to a temporary copy of the program, and otherwise the
 * dialogs are chosen, the command is dispatched and the own temporary copy is removed.
 */
#include "updater/UpdaterMain.h"

#include "shared/update/settings/UpdateLog.h"
#include "updater/ConsoleText.h"
#include "updater/FeedbackRelay.h"
#include "updater/UpdaterCommands.h"
#include "updater/UpdaterOptions.h"
#include "updater/UpdaterStartup.h"
#include "updater/run/SelfCopy.h"
#include "updater/UpdateDialogs.h"
#include "updater/run/UpdateRun.h"

#include <cstring>
#include <string>
#include <vector>

namespace updater {

namespace {

int runCommand(UpdaterOptions &options)
{
    const std::string &c = options.command;
    if (c == "version")
        return runVersionCommand();
    if (c == "status")
        return runStatusCommand(options);
    if (c == "feedback")
        return runFeedbackCommand(options);
    if (c == "history")
        return runHistoryCommand(options);
    if (c == "rollback")
        return runRollbackCommand(options);
    if (c == "service-rollback")
        return runServiceRollbackCommand(options);
    if (c == "check" || c == "ui" || c == "download" || c == "update")
        return runUpdateCommand(options);
    if (c == "apply")
        return runApply(options);
    // Reached when a command of the option table has no branch above, so a new table entry needs
    // one here.
    writeOut(usageText());
    return kExitUsage;
}

} // namespace

int runUpdater(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    UpdaterOptions options;
    std::vector<int> secrets;
    const ParseOutcome outcome = parseCommandLine(args, options, &secrets);
    // Parsing has already copied the values into options; the blanking comes before the switch so
    // that it also happens on a bad command line.
    for (const int i : secrets)
        std::memset(argv[i], 0, std::strlen(argv[i]));
    args.clear();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (outcome) {
    case ParseOutcome::Ok: break;
    case ParseOutcome::NoCommand: writeOut(usageText()); return kExitUsage;
    case ParseOutcome::Help:
    case ParseOutcome::Unknown: return kExitUsage;
    }

    // Log lines go to the log file only: the standard streams carry results.
    update_engine::setDebugOutput([](const std::string &) {});
    resolveStartupOptions(options);
    int handedOver = 0;
    if (relaunchFromTempCopy(options, arguments, handedOver))
        return handedOver;
    chooseUpdateDialogs(options);
    const int exitCode = runCommand(options);
    removeOwnTempCopy(options);
    return exitCode;
}

} // namespace updater
