#pragma once
// The rule that keeps package paths below the folder they are unpacked or
// applied into.
#include <string>

namespace update_engine {

// True when the UTF-8 package path may be used below an install folder. The
// first failing check gives its message: "路径为空或过长" (empty or over 1024
// bytes), "路径不是有效的 UTF-8", "不允许使用绝对路径", "不允许带盘符",
// "不允许用 .. 跳出目录" (".." anywhere), "路径里不允许出现冒号",
// "路径里不允许 UNC 或重复分隔符" ("//").
bool isSafeRelativePath(const std::string &path, std::string &error);

// True when `name` can name one folder below the work folder (the staging and
// backup folders are named by version texts): not empty, no separator, no
// "..", no control character.
bool isSafeFolderName(const std::string &name);

} // namespace update_engine
