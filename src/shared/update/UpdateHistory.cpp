#include "shared/update/UpdateHistory.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>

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
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string messages;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &messages);
    } catch (const Json::Exception &e) { // nested past the reader's stack limit
        messages = e.what();
    }
    if (!parsed) {
        if (errors) {
            *errors = messages;
        }
        return false;
    }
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
