#pragma once
// The one text form of every JSON document the desktop program writes: a single
// line, no blanks between tokens, object members in byte order of their keys,
// whole doubles without a fraction ("1"), other doubles with 17 significant
// digits, non-ASCII text as raw UTF-8, and a final line feed.
#include <string>

namespace Json {
class Value;
}

// Writes `value` in the compact form, followed by "\n".
std::string compactJsonText(const Json::Value &value);

// Parses `text` with comments allowed and a root of any type. On failure
// `errorText` (when given) receives the parser's message.
bool parseJsonText(const std::string &text, Json::Value &root, std::string *errorText = nullptr);

// A document text: false without parsing when it holds neither "{" nor "[",
// else as parseJsonText.
bool parseJsonDocument(const std::string &text, Json::Value &root);
