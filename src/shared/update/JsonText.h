#pragma once
// Parses JSON text with the engine's reader settings (comments dropped).
#include <json/value.h>

#include <string>

namespace update_engine {

// False when the text is not JSON (`errors`, when given, says why); never
// throws.
bool parseJsonText(const std::string &text, Json::Value &root, std::string *errors = nullptr);

} // namespace update_engine
