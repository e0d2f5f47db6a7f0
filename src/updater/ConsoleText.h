#pragma once
// The updater's lines on its standard streams: UTF-8, written whole.
#include <string>

namespace updater {

void writeOut(const std::string &text);
void writeErr(const std::string &text);

} // namespace updater
