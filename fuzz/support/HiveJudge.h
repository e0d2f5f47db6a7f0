#pragma once
// Qt's JSON reader as the judge of a registry hive document: which documents
// are hives of the documented form (RegistryHive.h) and the value Qt reads
// for each of their values. Where Qt cannot tell what the registry must do
// (a number past what a double holds whole, names that may be one to the
// registry's comparison, a lone surrogate), a document is of no documented
// form, so it has no judge.
#include "QtJsonJudge.h"

#include "platform/registry/Registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cmath>
#include <string>

namespace dvfuzz {

// The value Qt reads as `value` in the document's form ({"type","data"}),
// as the registry must give it; false for a type or data of no documented
// form (the registry refuses such a hive) or a number Qt cannot hold whole.
inline bool judgedValue(const QJsonObject &value, platform::RegValue &out)
{
    const QString type = value.value(QStringLiteral("type")).toString();
    const QJsonValue data = value.value(QStringLiteral("data"));
    if ((type == QLatin1String("REG_SZ") || type == QLatin1String("REG_EXPAND_SZ")) && data.isString()) {
        out = platform::RegValue::fromString(data.toString().toStdString(), type == QLatin1String("REG_SZ")
                                                                                ? platform::RegType::Sz
                                                                                : platform::RegType::ExpandSz);
        return true;
    }
    if (type == QLatin1String("REG_MULTI_SZ") && data.isArray()) {
        std::vector<std::string> strings;
        for (const QJsonValue &item : data.toArray()) {
            if (!item.isString()) {
                return false;
            }
            strings.push_back(item.toString().toStdString());
        }
        out = platform::RegValue::fromStrings(strings);
        return true;
    }
    if ((type == QLatin1String("REG_DWORD") || type == QLatin1String("REG_QWORD")) && data.isDouble()) {
        const double number = data.toDouble();
        const double limit = type == QLatin1String("REG_DWORD") ? 4294967296.0 : 9007199254740992.0;
        if (number < 0 || number >= limit || std::floor(number) != number) {
            return false;
        }
        out = type == QLatin1String("REG_DWORD") ? platform::RegValue::fromDword(std::uint32_t(number))
                                                 : platform::RegValue::fromQword(std::uint64_t(number));
        return true;
    }
    if ((type == QLatin1String("REG_BINARY") || type == QLatin1String("REG_NONE")) && data.isString()) {
        const QByteArray hex = data.toString().toLatin1();
        if (hex.size() % 2 != 0 || QByteArray::fromHex(hex).toHex() != hex.toLower()) {
            return false;
        }
        const QByteArray bytes = QByteArray::fromHex(hex);
        out = platform::RegValue::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        out.type = type == QLatin1String("REG_BINARY") ? platform::RegType::Binary : platform::RegType::None;
        return true;
    }
    return false;
}

// Whether two names of one object may be one name to the registry, which
// takes names without regard to case (folded or upper-cased, the two differ
// past ASCII): such a document is left unjudged.
inline bool namesDifferInCase(const QJsonObject &object)
{
    QSet<QString> folded;
    QSet<QString> upper;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = it.key().toCaseFolded();
        const QString high = it.key().toUpper();
        if (folded.contains(name) || upper.contains(high)) {
            return true;
        }
        folded.insert(name);
        upper.insert(high);
    }
    return false;
}

// Whether a name is one the registry holds under its key: not empty (a key),
// no NUL, no backslash in a key's name, within the length limits (counted
// in characters).
inline bool documentedName(const QString &name, bool key)
{
    const int chars = name.toUcs4().size();
    return !name.contains(QChar(0)) && (key ? !name.isEmpty() && chars <= 255 && !name.contains(QLatin1Char('\\'))
                                            : chars <= 16383);
}

// Whether `node` is a key in the documented form down to `depth` keys
// below: "keys" and "values" objects (or missing), names the registry
// holds, no two names one to the registry's comparison, and every value of
// a documented type with data of its form. False also where the judge
// cannot tell (a number past what Qt holds whole, a name past ASCII that
// differs from another in case only, keys deeper than the judges walk).
inline bool documentedNode(const QJsonValue &value, int depth)
{
    if (!value.isObject() || depth > 8) {
        return false;
    }
    const QJsonObject node = value.toObject();
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (it.key() != QLatin1String("keys") && it.key() != QLatin1String("values")) {
            continue; // members of no meaning are no damage
        }
        if (!it.value().isObject()) {
            return false;
        }
    }
    const QJsonObject keys = node.value(QStringLiteral("keys")).toObject();
    const QJsonObject values = node.value(QStringLiteral("values")).toObject();
    if (namesDifferInCase(keys) || namesDifferInCase(values)) {
        return false;
    }
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (!documentedName(it.key(), true) || !documentedNode(it.value(), depth + 1)) {
            return false;
        }
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        platform::RegValue read;
        if (!documentedName(it.key(), false) || !it.value().isObject() || !judgedValue(it.value().toObject(), read)) {
            return false;
        }
    }
    return true;
}

// Whether the whole document is a hive in the documented form: an object
// whose "version" is a whole number no newer than 1, whose "root" is a key
// of that form, in UTF-8 that Qt keeps as it is.
inline bool documentedHive(const std::string &text, const QJsonObject &document)
{
    if (QString::fromUtf8(text.data(), int(text.size())).toUtf8().toStdString() != text ||
        !onlyPairedSurrogates(QByteArray(text.data(), int(text.size())))) {
        return false;
    }
    const QJsonValue version = document.value(QStringLiteral("version"));
    if (!version.isUndefined() &&
        (!version.isDouble() || std::floor(version.toDouble()) != version.toDouble() || version.toDouble() > 1 ||
         version.toDouble() < -2147483648.0)) {
        return false;
    }
    const QJsonValue root = document.value(QStringLiteral("root"));
    return root.isUndefined() || documentedNode(root, 0);
}

} // namespace dvfuzz
