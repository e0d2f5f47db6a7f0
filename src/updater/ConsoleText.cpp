/*
 * Passes text bytes unchanged to standard output or standard error and flushes after each write,
 * ignoring write errors.
 */
#include "updater/ConsoleText.h"

#include <cstdio>

namespace updater {

namespace {

void writeTo(std::FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

void writeOut(const std::string &text)
{
    writeTo(stdout, text);
}

void writeErr(const std::string &text)
{
    writeTo(stderr, text);
}

} // namespace updater
