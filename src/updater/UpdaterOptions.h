#pragma once
// dvupdate's command line: one command option per run, switches and options
// with a value, the usage text and the process exit codes.
#include <cstdint>
#include <string>
#include <vector>

namespace updater {

struct UpdaterOptions {
    std::string command; // "check", "ui", "download", "update", "apply", "rollback",
                         // "service-rollback", "status", "history", "feedback", "version"; "" for none
    std::string manifest_url;
    std::string install_dir;
    std::string work_dir;
    std::string json;
    std::string package;
    std::string manifest;
    std::string package_id;
    std::string channel;
    std::string cid;
    std::string history_url;
    std::string url;
    std::string payload;
    std::string secret;
    std::string feedback_result;
    // The answer to the update prompt when no dialog may be shown: "now",
    // "later" or "skip" (kept out of the usage text). With it the run shows
    // no dialog at all.
    std::string answer;
    std::int32_t pid = 0;
    bool quiet = false;
    bool manual = true;
    bool elevated = false;
    bool no_service = false;
    bool restart = true;
    bool from_temp = false;
    bool interactive = false;
};

enum UpdaterExitCode : int {
    kExitDone = 0,
    kExitUpdateAvailable = 10,
    kExitDownloaded = 11,
    kExitNetworkFailed = 20,
    kExitFeedbackRefused = 21,
    kExitManifestInvalid = 22,
    kExitNotInstalled = 24,
    kExitInstallFailed = 30,
    kExitRollbackFailed = 31,
    kExitUsage = 40,
};

enum class ParseOutcome {
    Ok,         // the whole line was read and names a command
    Help,       // a help option: the usage text was written
    Unknown,    // an unrecognised argument: "未知参数：" was written to standard error
                // (and the usage text when no command came before it)
    NoCommand,  // no command option
};

// Reads the argument vector (the program name first). The value of an option
// is the next argument whatever it looks like; an option that is the last
// argument gets an empty value. Help and an unknown argument stop reading.
// `secretIndices` receives the index of every --secret value read.
ParseOutcome parseCommandLine(const std::vector<std::string> &args, UpdaterOptions &options,
                              std::vector<int> *secretIndices = nullptr);

// The argument list (without the program name) of a run that goes on with
// `arguments`, as this run read them, followed by `extra`: an option that
// ended `arguments` without its value gets its empty value written out, so
// that the first word of `extra` is never read as that value.
std::vector<std::string> continuedArguments(const std::vector<std::string> &arguments,
                                            const std::vector<std::string> &extra);

// The usage text, every line ended by a line break.
std::string usageText();

// The leading decimal integer of a text (leading blanks and a sign allowed,
// anything else gives 0), as the C library's atoi reads it.
std::int32_t readDecimal(const std::string &text);

} // namespace updater
