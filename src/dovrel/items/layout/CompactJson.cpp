/*
 * Writes a JsonCpp value as compact text and reads JSON text back through JsonCpp's reader.
 * compactJsonText starts appendValue, which calls itself for array elements and object members,
 * hands strings and doubles to their own helpers, and appends everything to one string. Reading
 * fills a temporary value first, so the caller's root changes only when the parse succeeds.
 */
#include "dovrel/items/layout/CompactJson.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace {

void appendQuoted(std::string &out, const char *begin, const char *end)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (const char *p = begin; p != end; ++p) {
        // With a signed char, UTF-8 bytes from 0x80 up would be negative, pass the test for
        // control characters and index kHex out of range.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c); // UTF-8 bytes pass through unchanged
            }
        }
    }
    out += '"';
}

void appendDouble(std::string &out, double v)
{
    // JSON has no literal for these values: NaN is written as null, and an infinity as a number
    // too large for a double.
    if (std::isnan(v)) {
        out += "null";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-1e+9999" : "1e+9999";
        return;
    }
    // "%.17g" without the C locale's say over the decimal point.
    char buf[64];
    // 17 significant digits bring the same double back, at the price of forms such as
    // 0.10000000000000001 for 0.1. The longest result is far shorter than the buffer, so res.ec
    // needs no check.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    out.append(buf, res.ptr);
}

void appendValue(std::string &out, const Json::Value &v)
{
    switch (v.type()) {
    case Json::nullValue: out += "null"; break;
    case Json::intValue: out += std::to_string(v.asLargestInt()); break;
    case Json::uintValue: out += std::to_string(v.asLargestUInt()); break;
    case Json::realValue: appendDouble(out, v.asDouble()); break;
    case Json::booleanValue: out += v.asBool() ? "true" : "false"; break;
    case Json::stringValue: {
        const char *b = nullptr;
        const char *e = nullptr;
        // The begin and end pointers keep zero bytes inside the string, which a plain C string
        // would lose.
        if (v.getString(&b, &e))
            appendQuoted(out, b, e);
        else
            out += "\"\"";
        break;
    }
    case Json::arrayValue: {
        out += '[';
        const Json::ArrayIndex n = v.size();
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            if (i)
                out += ',';
            appendValue(out, v[i]);
        }
        out += ']';
        break;
    }
    case Json::objectValue: {
        // The value's member map is ordered by the bytes of the keys.
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            const char *ke = nullptr;
            const char *kb = it.memberName(&ke);
            if (kb && ke)
                appendQuoted(out, kb, ke);
            else
                out += "\"\"";
            out += ':';
            appendValue(out, *it);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::string compactJsonText(const Json::Value &value)
{
    std::string out;
    appendValue(out, value);
    out += '\n';
    return out;
}

bool parseJsonText(const std::string &text, Json::Value &root, std::string *errorText)
{
    Json::CharReaderBuilder builder;
    // The classic reader's features: comments allowed and collected, a root of any type.
    builder["allowComments"] = true;
    builder["collectComments"] = true;
    builder["strictRoot"] = false;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
    builder["allowSingleQuotes"] = false;
    // Text after the root value is ignored, and of two members with the same key the later one
    // wins.
    builder["failIfExtra"] = false;
    builder["rejectDupKeys"] = false;
    builder["allowSpecialFloats"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    Json::Value parsed;
    bool ok = false;
    // A throw leaves `ok` false, so it is reported like any other parse error and does not reach
    // the caller.
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &errs);
    } catch (const Json::Exception &e) { // nesting deeper than the reader's stack limit
        errs = e.what();
    }
    if (!ok) {
        if (errorText)
            *errorText = errs;
        return false;
    }
    // Swapping avoids a deep copy; the root's former content is freed with `parsed`.
    root.swap(parsed);
    return true;
}

bool parseJsonDocument(const std::string &text, Json::Value &root)
{
    // A bare 42 is refused here, but a bracket inside a string or comment is enough to pass, so
    // success does not promise that the root is an object or array.
    return text.find_first_of("{[") != std::string::npos && parseJsonText(text, root);
}
