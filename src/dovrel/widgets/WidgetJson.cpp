/*
 * Turns loosely typed JSON into plain C++ and Qt values. The lookups are meant to be nested:
 * member() gives a null value for a missing key, and null fails the type tests of the other
 * readers, so a broken path ends in the fallback without checks in between.
 */
#include "dovrel/widgets/WidgetJson.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/items/layout/CompactJson.h"

#include <json/writer.h>

#include <cmath>
#include <limits>

namespace widgetjson {

bool isNumber(const Json::Value &v)
{
    const Json::ValueType t = v.type();
    return t == Json::intValue || t == Json::uintValue || t == Json::realValue;
}

// The reference points into `v` or to JsonCpp's shared null, so it must not outlive `v`.
const Json::Value &member(const Json::Value &v, const char *key)
{
    if (v.isObject()) {
        if (const Json::Value *found = v.find(key, key + std::char_traits<char>::length(key))) {
            return *found;
        }
    }
    return Json::Value::nullSingleton();
}

double numberOr(const Json::Value &v, double fallback)
{
    return isNumber(v) ? v.asDouble() : fallback;
}

int intOr(const Json::Value &v, int fallback)
{
    if (!isNumber(v)) {
        return fallback;
    }
    const double d = v.asDouble();
    if (v.type() == Json::intValue && v.isInt()) {
        return v.asInt();
    }
    // 3000000000 fits an unsigned int but not an int, so it drops through to the fallback.
    if (v.type() == Json::uintValue && v.isUInt() && v.asUInt() <= unsigned(std::numeric_limits<int>::max())) {
        return int(v.asUInt());
    }
    // The limits are exclusive and one beyond the int range because the cast drops the fraction:
    // 2147483647.9 gives 2147483647, while 2147483648.0 gives the fallback. Casting a value
    // outside them would be undefined behaviour.
    if (v.type() == Json::realValue && std::isfinite(d) && d > double(std::numeric_limits<int>::min()) - 1.0 &&
        d < double(std::numeric_limits<int>::max()) + 1.0) {
        return int(d);
    }
    return fallback;
}

std::string stringOr(const Json::Value &v, const std::string &fallback)
{
    return v.isString() ? v.asString() : fallback;
}

QString qstringOr(const Json::Value &v, const QString &fallback)
{
    return v.isString() ? QString::fromStdString(v.asString()) : fallback;
}

std::string looseText(const Json::Value &v)
{
    switch (v.type()) {
    case Json::stringValue: return v.asString();
    // The largest integer types keep 64-bit values whole.
    case Json::intValue: return std::to_string(v.asLargestInt());
    case Json::uintValue: return std::to_string(v.asLargestUInt());
    case Json::realValue: return v.asString();
    default: return std::string();
    }
}

QString looseQText(const Json::Value &v)
{
    return QString::fromStdString(looseText(v));
}

bool parseJson(const std::string &text, Json::Value &root)
{
    return parseJsonText(text, root, nullptr);
}

bool readJsonDocumentFile(const QString &path, Json::Value &root)
{
    std::string text;
    if (!readWholeFile(path.toStdString(), text) || text.empty()) {
        return false;
    }
    return parseJsonDocument(text, root);
}

std::string styledText(const Json::Value &root)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return Json::StyledWriter().write(root);
#pragma GCC diagnostic pop
}

} // namespace widgetjson
