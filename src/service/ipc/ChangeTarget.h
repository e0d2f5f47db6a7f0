#pragma once
// What a change names as its target, for its line in the audit: the members
// of the request's arguments as `name="text"` or `name=123`, the ones that
// name what changes first (hive, key, value, name, port, ...), then the rest
// in name order. Every text is escaped as the log escapes text (a quote as
// \"), a member is cut at 200 bytes and the whole at 1000, each cut marked
// with "…". "" for no arguments.
#include <json/value.h>

#include <string>

std::string ChangeTarget(const Json::Value &args);
