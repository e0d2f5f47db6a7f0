/*
 * Wraps the JsonCpp reader so that a syntax error and an exception thrown by the reader both come
 * back as a plain false with a message.
 */
#include "shared/update/JsonText.h"

#include <json/reader.h>

#include <memory>

namespace update_engine {

bool parseJsonText(const std::string &text, Json::Value &root, std::string *errors)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string messages;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &messages);
    } catch (const std::exception &e) { // nested past the reader's stack limit
        messages = e.what();
    }
    // On success the caller's string is not touched, so an older message in it stays.
    if (!parsed && errors) {
        *errors = messages;
    }
    return parsed;
}

} // namespace update_engine
