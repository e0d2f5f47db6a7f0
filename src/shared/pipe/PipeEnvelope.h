#pragma once
// The request and reply objects carried in a frame.
//
// Request: {"id": any, "op": "name", "args": {...}} (a missing "args" is an
// empty object; other members are ignored).
// Reply:   {"data": {...}, "err": N, "id": any, "msg": "text", "ok": bool}
// ("data" only on success; "err" is a Windows error number).
#include <json/value.h>

#include <cstdint>
#include <string>

// The compact text of a JSON value used for every reply: no whitespace,
// members in byte order of their names, UTF-8 written as it stands (bytes
// that are not UTF-8 become U+FFFD, so the text is always valid UTF-8), no
// trailing line end.
std::string WriteJsonCompact(const Json::Value &value);

// A reply with ok false and no data.
std::string MakeErrorReply(const Json::Value &id, std::uint32_t err, const std::string &msg);

// A request as every client of the system sends it (id 1).
std::string MakeServiceRequest(const std::string &op, const Json::Value &args = Json::Value(Json::objectValue));

// Parses JSON text the way the service reads requests (comments and any
// whitespace between tokens allowed). False when it does not parse or nests
// deeper than the reader allows.
bool ParseJsonText(const std::string &text, Json::Value &out, std::string *errorText = nullptr);
