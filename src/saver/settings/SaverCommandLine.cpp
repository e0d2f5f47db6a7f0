/*
 * Turns the program's arguments into one SaverCommand: CommandLineTail joins argv into a single
 * string, and ParseSaverCommandLine reads the mode from its start and, where the mode takes one, a
 * window number. Nothing is reported as an error: text that fits no switch leaves the defaults,
 * which mean the configuration window without an owner.
 */
#include "saver/settings/SaverCommandLine.h"

#include <cctype>
#include <cstdlib>

namespace vx {

namespace {

std::size_t skipBlanks(const std::string &text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    return pos;
}

// `word` must be in lower case, because only the characters of `text` are lowered before the
// comparison.
bool startsWithNoCase(const std::string &text, std::size_t pos, const char *word)
{
    for (std::size_t i = 0; word[i]; ++i) {
        if (pos + i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[pos + i])) != static_cast<unsigned char>(word[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::uint64_t ParseWindowHandle(const std::string &text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ':')) {
        ++pos;
    }
    if (pos >= text.size()) {
        return 0;
    }
    const char *start = text.c_str() + pos;
    char *end = nullptr;
    // Base 0 lets the prefix choose the notation: "0x1f" gives 31, "010" gives 8, and "12ab" gives
    // 12 because the rest is ignored.
    const unsigned long long value = std::strtoull(start, &end, 0);
    if (end == start) {
        return 0;
    }
    return value;
}

SaverCommand ParseSaverCommandLine(const std::string &tail, bool present)
{
    SaverCommand cmd;
    if (!present) {
        return cmd;
    }
    std::size_t pos = skipBlanks(tail, 0);
    // Tested before the single letters: 'n' is not one of them, so the switch would otherwise end
    // in the default, Config mode.
    if (startsWithNoCase(tail, pos, "/nolock:") || startsWithNoCase(tail, pos, "-nolock:")) {
        cmd.mode = SaverMode::LockSwitch;
        // The prefix has 8 characters, so pos + 8 is the one after the colon: "/nolock:1" hides,
        // while "/nolock:0", "/nolock: 1" and a bare "/nolock:" do not.
        cmd.hideLockScreen = pos + 8 < tail.size() && tail[pos + 8] == '1';
        return cmd;
    }
    pos = skipBlanks(tail, pos);
    if (pos >= tail.size() || (tail[pos] != '/' && tail[pos] != '-')) {
        return cmd;
    }
    const char letter = pos + 1 < tail.size() ? char(std::tolower(static_cast<unsigned char>(tail[pos + 1]))) : '\0';
    switch (letter) {
    case 's':
        cmd.mode = SaverMode::FullScreen;
        break;
    case 'p':
        cmd.mode = SaverMode::Preview;
        // pos + 2 steps over the slash and the letter, so "/p 16" and "/p:0x10" both give 16.
        cmd.window = ParseWindowHandle(tail, pos + 2);
        break;
    case 'c':
    case 'a':
        cmd.window = ParseWindowHandle(tail, pos + 2);
        break;
    default:
        break;
    }
    return cmd;
}

std::string CommandLineTail(int argc, char **argv)
{
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            tail += ' ';
        }
        tail += argv[i];
    }
    return tail;
}

} // namespace vx
