// The screen saver's command line as the program reads it at its start: the
// input as the text after the program name, and as the arguments it is
// rebuilt from. What it promises, beside any text giving one of the four
// modes: a window handle written in each C notation (decimal, "0x"/"0X"
// hexadecimal, octal with a leading 0) after the switch letter, a blank or a
// colon, reads back as the number written, whatever text follows a blank; the
// lock-screen switch reads only the character after its colon.
#include "FuzzSupport.h"

#include "saver/settings/SaverCommandLine.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace saver_command_line_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("saver_command_line", what);
    }
}

std::uint64_t valueOf(const std::uint8_t *data, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i) {
        v |= std::uint64_t(data[i]) << (8 * i);
    }
    return v;
}

// A handle in one of the C notations, chosen by `form`.
std::string handleText(std::uint64_t v, unsigned form)
{
    char text[32];
    switch (form % 4) {
    case 0: std::snprintf(text, sizeof text, "%" PRIu64, v); break;
    case 1: std::snprintf(text, sizeof text, "0x%" PRIx64, v); break;
    case 2: std::snprintf(text, sizeof text, "0X%" PRIX64, v); break;
    default: std::snprintf(text, sizeof text, "0%" PRIo64, v); break;
    }
    return text;
}

// The handle forms: the first bytes choose the switch, the separator and the
// notation, the next eight the number, the rest is text after a blank.
void checkHandleForms(const std::uint8_t *data, std::size_t size)
{
    if (size < 3) {
        return;
    }
    static const char *const kSwitches[] = {"/p", "-P", "/c", "-C", "/a", "-a"};
    static const char *const kSeparators[] = {"", " ", ":", "\t", " : ", "::", "\t:\t"};
    const std::string lead = std::string(data[0] & 1 ? "  \t" : "") + kSwitches[data[0] % 6];
    const std::string separator = kSeparators[data[1] % 7];
    const std::uint64_t value = valueOf(data + 3, size - 3);
    const std::size_t restAt = std::min<std::size_t>(size, 11);
    const std::string rest(reinterpret_cast<const char *>(data) + restAt, size - restAt);
    const std::string tail = lead + separator + handleText(value, data[2]) + (rest.empty() ? "" : " " + rest);
    const vx::SaverCommand cmd = vx::ParseSaverCommandLine(tail);
    check(cmd.window == value, "the handle in '" + tail + "' reads as " + std::to_string(cmd.window));
    const char letter = char(data[0] % 6 < 2 ? 'p' : 'c');
    check(cmd.mode == (letter == 'p' ? vx::SaverMode::Preview : vx::SaverMode::Config), "the mode of '" + tail + "'");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string seeds = dvfuzz::seedOutputFolder();
    if (!seeds.empty()) {
        // The command lines the system and the program start the saver with.
        const char *const lines[] = {"/s", "/p 1234", "/P:0x1A", "/p010", "/c:0x2b", "-a 99", "/c",
                                     "/nolock:1", "-NOLOCK:0", "  /S", "/x 5", "s"};
        int n = 0;
        for (const char *line : lines) {
            dvfuzz::writeSeed("line-" + std::to_string(n++), line);
        }
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string tail(reinterpret_cast<const char *>(data), size);
    const vx::SaverCommand cmd = vx::ParseSaverCommandLine(tail);
    check(cmd.mode != vx::SaverMode::FullScreen || cmd.window == 0, "a full-screen run with a window");
    check(cmd.mode == vx::SaverMode::LockSwitch || !cmd.hideLockScreen, "a lock-screen value outside its switch");
    check(vx::ParseSaverCommandLine(tail, false).mode == vx::SaverMode::Config, "no command line is no config");

    // The same text as the arguments the program gets: split at blanks and
    // joined again, it reads the same.
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);
    if (tail.find('\0') == std::string::npos) {
        std::vector<char *> argv {const_cast<char *>("Glimra")};
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        const std::string rebuilt = vx::CommandLineTail(int(argv.size()), argv.data());
        check(rebuilt == tail, "the arguments rebuild another tail");
    }
    checkHandleForms(data, size);
    return 0;
}

} // namespace saver_command_line_target
