#pragma once
// Two network errands dvupdate runs for the desktop program: relaying one
// feedback document to the first relay that takes it, and fetching the
// publisher's version history.
#include "updater/UpdaterOptions.h"

#include <string>
#include <vector>

namespace updater {

// The relay addresses of a --url text: ";", "|", CR and LF separate them,
// blanks and tabs are dropped wherever they stand, empty pieces are ignored.
std::vector<std::string> splitRelayList(const std::string &text);

// --history-url, else the manifest address up to and including its last "/"
// followed by "history.json" (an address without "/" is used unchanged).
std::string historyUrlFor(const UpdaterOptions &options);

// Exit 0 at the first relay answering 2xx; 21 when the last relay tried
// answered 400 or more, 20 otherwise; 40 for missing options, an unreadable
// payload or no relay address.
int runFeedbackCommand(const UpdaterOptions &options);

// Exit 0 with the body in --json and on standard output (unless --quiet);
// 20 when the fetch fails or the status is not 200; 40 when the body is not
// JSON or the file cannot be written.
int runHistoryCommand(const UpdaterOptions &options);

} // namespace updater
