#pragma once
// The shape of every service operation and the table that names them.
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// `args` is the request's argument object; `data` starts as an empty object
// and receives the result; on failure the handler returns false with `err`
// (a Windows error number) and `msg` (short English text) set. A handler may
// also throw; the dispatcher turns that into an error reply.
using OpHandler = std::function<bool(const Json::Value &args, Json::Value &data, std::uint32_t &err,
                                     std::string &msg)>;

// Operation names compare byte for byte.
using OpTable = std::map<std::string, OpHandler>;

// The service's operations, built once on first use and never changed.
const OpTable &GetOpTable();
