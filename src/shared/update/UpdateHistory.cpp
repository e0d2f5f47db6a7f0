/*
 * Reads the version history leniently: only text that is not JSON fails, while a missing list or
 * an unusable entry just yields fewer versions.
 */
#include "shared/update/UpdateHistory.h"

#include "shared/update/JsonText.h"

#include <json/value.h>

namespace update_engine {

namespace {

std::string textMember(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isString() ? value.asString() : std::string();
}

} // namespace

bool parseUpdateHistory(const std::string &text, std::vector<HistoryVersion> &versions, std::string *errors)
{
    versions.clear();
    Json::Value root;
    if (!parseJsonText(text, root, errors)) {
        return false;
    }
    // A root that is not an object, such as a bare array, is replaced by the null value, because
    // JsonCpp allows a lookup by name only on an object or null.
    const Json::Value &list = root.isObject() ? root["versions"] : Json::Value::nullSingleton();
    if (!list.isArray()) {
        return true;
    }
    for (const Json::Value &entry : list) {
        if (!entry.isObject()) {
            continue;
        }
        HistoryVersion item{textMember(entry, "version"), textMember(entry, "date"), textMember(entry, "notes")};
        if (!item.version.empty()) {
            versions.push_back(std::move(item));
        }
    }
    return true;
}

} // namespace update_engine
