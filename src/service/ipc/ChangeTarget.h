#pragma once
// What a change names as its target, for its line in the audit: the members
// of the request's arguments as fields `name=value`, separated by one blank,
// the ones that name what changes first (hive, key, value, name, port, ...),
// then the rest in name order. A name of ASCII letters, digits, '_', '.' and
// '-' is written as it is, any other name quoted; a text value is quoted, a
// number, true, false or null written as JSON, an array or object quoted as
// its compact JSON text. Quoted means QuoteLogText: a backslash is "\\", a
// double quote '\"', and control and reordering characters are escaped, so
// every line has one reading. A value is cut at 200 bytes ("…" after its
// closing quote); fields past 1000 bytes in all are left out, said by a
// last field "…". "" for no arguments.
#include <json/value.h>

#include <string>

std::string ChangeTarget(const Json::Value &args);

// A name or bare value as the audit writes it: as it is when it is made of
// ASCII letters, digits, '_', '.', '-' and '+' only (and not empty), else
// quoted.
std::string AuditToken(const std::string &text);
