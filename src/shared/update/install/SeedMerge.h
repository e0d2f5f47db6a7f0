#pragma once
// Merges a package's copy of a user-edited JSON file into the installed one.
// The merge only adds: entries already there are never removed or changed.
#include <json/value.h>

#include <string>

namespace update_engine {

// Merges the seed bytes into the file at `installPath` and writes it (two-space
// indented). Kind "modules-json", or a seed object with a member "tabs", merges
// tabs and their tools (mergeJsonLists); any other kind appends the seed's
// array elements whose `key` text the target's array of the same member lacks.
// A missing target, or one holding JSON null, gets the seed bytes as they are.
// Errors (the file stays as it was): "种子配置无效", "读取目标文件失败：<reader's
// message>", "目标文件 JSON 无效", "合并 Modules.json 失败" with the reason;
// or the writer's message.
bool mergeSeedFile(const std::string &seedBytes, const std::string &installPath, const std::string &kind,
                   const std::string &key, std::string &error);

// Adds the seed's tabs (matched by "id") and, within a matched tab, its tools
// (matched by "path" or "id") to the target. False, with the target unchanged
// and `reason` set, when either is not an object, or when the target's "tabs"
// or a matched tab's "tools" is present but not an array (the user's data there
// would be lost).
bool mergeJsonLists(Json::Value &target, const Json::Value &seed, std::string *reason = nullptr);

} // namespace update_engine
