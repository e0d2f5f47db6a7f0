#include "shared/update/JsonText.h"

#include <json/reader.h>

#include <memory>

namespace update_engine {

bool parseJsonText(const std::string &text, Json::Value &root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace update_engine
