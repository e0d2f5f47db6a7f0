/*
 * Turns request and reply objects into JSON text and parses such text back. Both builders fill an
 * object and hand it to WriteJsonCompact, so what they send has one form, while ParseJsonText
 * handles the incoming direction. Nothing is kept between calls.
 */
#include "shared/pipe/PipeEnvelope.h"

#include "platform/Utf8Text.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

std::string WriteJsonCompact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    builder["enableYAMLCompatibility"] = false;
    builder["dropNullPlaceholders"] = false;
    std::string text = Json::writeString(builder, value);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // Strings carry what callers sent; the text itself is always UTF-8.
    return ToValidUtf8(text);
}

std::string MakeErrorReply(const Json::Value &id, std::uint32_t err, const std::string &msg)
{
    Json::Value reply(Json::objectValue);
    reply["id"] = id;
    reply["ok"] = false;
    reply["err"] = Json::UInt(err);
    reply["msg"] = msg;
    return WriteJsonCompact(reply);
}

std::string MakeServiceRequest(const std::string &op, const Json::Value &args)
{
    Json::Value request(Json::objectValue);
    request["id"] = 1;
    request["op"] = op;
    request["args"] = args;
    return WriteJsonCompact(request);
}

bool ParseJsonText(const std::string &text, Json::Value &out, std::string *errorText)
{
    out = Json::Value();
    Json::CharReaderBuilder builder; // default features: comments allowed, depth bounded
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception &e) { // jsoncpp throws when nesting exceeds its depth limit
        errors = e.what();
    }
    if (!parsed) {
        // A failed parse can leave a partly filled tree, so the caller gets a null value instead
        // and can't act on half a request.
        out = Json::Value();
        if (errorText) {
            *errorText = errors;
        }
        return false;
    }
    return true;
}
