#pragma once
// Typed reads of JSON members for the widgets' documents and replies: each
// helper checks the member's type first, so a value of an unexpected type
// gives the fallback instead of an exception.
#include <json/value.h>

#include <QString>

#include <cstdint>
#include <string>

namespace widgetjson {

// An integer, unsigned or real JSON value (not a Boolean).
bool isNumber(const Json::Value &v);
// The member of an object, or null when `v` is no object or lacks it.
const Json::Value &member(const Json::Value &v, const char *key);

// The number as a double; `fallback` when it is no number.
double numberOr(const Json::Value &v, double fallback);
// The number truncated toward zero into 32 bits; `fallback` when it is no
// number or out of range.
int intOr(const Json::Value &v, int fallback);
// The string value; `fallback` when it is no string.
std::string stringOr(const Json::Value &v, const std::string &fallback = std::string());
QString qstringOr(const Json::Value &v, const QString &fallback = QString());

// Text in the sources' lenient form: a string as it is, a number as its
// decimal text, anything else empty.
std::string looseText(const Json::Value &v);
QString looseQText(const Json::Value &v);

// Parses the text (comments allowed, text after the first value ignored, depth
// bounded); false for anything that is not JSON. Never throws.
bool parseJson(const std::string &text, Json::Value &root);

// Reads a whole JSON document file: false for a missing or empty file, a text
// without any bracket, or one that does not parse.
bool readJsonDocumentFile(const QString &path, Json::Value &root);

// The styled, indented text of the cache documents (3 blanks, final line feed).
std::string styledText(const Json::Value &root);

} // namespace widgetjson
