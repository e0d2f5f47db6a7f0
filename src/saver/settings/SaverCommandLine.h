#pragma once
// The screen saver's command line: "/s", "/p <window>", "/c[:<window>]",
// "/a", "/nolock:<0|1>" (slash or hyphen, any case), first match wins.
#include <cstdint>
#include <string>

namespace vx {

enum class SaverMode { LockSwitch, FullScreen, Preview, Config };

struct SaverCommand {
    SaverMode mode = SaverMode::Config;
    bool hideLockScreen = false; // LockSwitch: "1" right after the colon
    std::uint64_t window = 0;    // Preview: the parent; Config: the owner (0: none)
};

// `tail` is the text after the program name; `present` is false when there
// is no command line at all.
SaverCommand ParseSaverCommandLine(const std::string &tail, bool present = true);

// The command-line tail rebuilt from the arguments (joined by blanks).
std::string CommandLineTail(int argc, char **argv);

// A window handle in C notation after blanks and colons; 0 when there is none.
std::uint64_t ParseWindowHandle(const std::string &text, std::size_t pos);

} // namespace vx
