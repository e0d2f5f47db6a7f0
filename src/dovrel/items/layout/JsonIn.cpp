/*
 * Implements the exception-free JSON reads: each conversion first looks at the value's stored type
 * and calls a library conversion only where it cannot throw. Member and element lookups return new
 * JsonIn views that carry the same ok pointer, so one flag collects the failures of a whole chain
 * and is never set back to true here. Views point into the parsed tree, which must outlive them.
 */
#include "dovrel/items/layout/JsonIn.h"

#include <json/json.h>

#include <cmath>
#include <limits>

namespace {

// True when the truncated double fits a 64-bit signed integer (false for NaN).
bool realFitsInt64(double d)
{
    // 2^63 is exact as a double, while the largest int64, 2^63 - 1, would round up to it; hence
    // the strict upper bound and the inclusive lower one.
    constexpr double kTwo63 = 9223372036854775808.0;
    return d >= -kTwo63 && d < kTwo63;
}

} // namespace

JsonIn JsonIn::operator[](const char *key) const
{
    if (value_->isObject()) {
        if (const Json::Value *found = value_->find(key, key + std::char_traits<char>::length(key)))
            return JsonIn(*found, *ok_);
    } else if (!value_->isNull()) {
        // Null passes without failing, so a chain through a missing parent, such as
        // in["setting"]["locker"], reads as null at each step.
        fail();
    }
    return JsonIn(Json::Value::nullSingleton(), *ok_);
}

bool JsonIn::has(const char *key) const
{
    return value_->isObject() && value_->find(key, key + std::char_traits<char>::length(key)) != nullptr;
}

bool JsonIn::isArray() const
{
    return value_->isArray();
}

unsigned JsonIn::size() const
{
    return value_->isArray() ? value_->size() : 0u;
}

JsonIn JsonIn::at(unsigned index) const
{
    if (value_->isArray() && index < value_->size())
        return JsonIn((*value_)[index], *ok_);
    fail();
    return JsonIn(Json::Value::nullSingleton(), *ok_);
}

bool JsonIn::isString() const
{
    return value_->isString();
}

int JsonIn::toInt() const
{
    const std::int64_t v = toInt64();
    // 3000000000 passes toInt64 but not this check, so it reads as 0 and clears the flag instead
    // of wrapping.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        fail();
        return 0;
    }
    return static_cast<int>(v);
}

std::int64_t JsonIn::toInt64() const
{
    switch (value_->type()) {
    case Json::nullValue: return 0;
    case Json::intValue: return value_->asInt64();
    case Json::uintValue:
        if (value_->asUInt64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value_->asUInt64());
        break;
    case Json::realValue: {
        const double d = value_->asDouble();
        if (realFitsInt64(d))
            return static_cast<std::int64_t>(d); // truncated toward zero, as the library does
        break;
    }
    case Json::booleanValue: return value_->asBool() ? 1 : 0;
    default: break;
    }
    fail();
    return 0;
}

bool JsonIn::toBool() const
{
    switch (value_->type()) {
    case Json::nullValue: return false;
    case Json::intValue: return value_->asInt64() != 0;
    case Json::uintValue: return value_->asUInt64() != 0;
    case Json::realValue: {
        const double d = value_->asDouble();
        return d != 0.0 && !std::isnan(d);
    }
    case Json::booleanValue: return value_->asBool();
    default: fail(); return false;
    }
}

double JsonIn::toDouble() const
{
    switch (value_->type()) {
    case Json::nullValue: return 0.0;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue: return value_->asDouble();
    default: fail(); return 0.0;
    }
}

std::string JsonIn::toText() const
{
    switch (value_->type()) {
    case Json::nullValue: return std::string();
    case Json::stringValue: {
        // Built from both ends of the text rather than a terminated pointer, so an embedded NUL
        // character does not cut it short.
        const char *b = nullptr;
        const char *e = nullptr;
        return value_->getString(&b, &e) ? std::string(b, e) : std::string();
    }
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue: return value_->asString();
    default: fail(); return std::string();
    }
}
