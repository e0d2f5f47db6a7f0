#pragma once
// Parses JSON text with the engine's reader settings (comments dropped).
#include <json/value.h>

#include <string>

namespace update_engine {

// False when the text is not JSON; never throws.
bool parseJsonText(const std::string &text, Json::Value &root);

} // namespace update_engine
