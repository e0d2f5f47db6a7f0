#pragma once
// Unpacks the files a package lists from its archive into the staged files
// folder, checking each against the manifest's size and SHA-256.
#include "shared/update/UpdateManifest.h"

#include <string>

namespace update_engine {

// Before anything is written, every entry of the archive is checked: its name
// (also with "\" read as "/") must pass the safe relative path rule, and no
// two names may be the same. Then each file entry of the package, in manifest
// order, is extracted, checked and written below `stagedFilesDir` as a plain
// file of its bytes, whatever its attributes say: an entry marked as a
// symbolic link is the file of its stored bytes (the link's text), never a
// link, and only an entry marked as a regular file with an execute bit is
// staged executable. Errors: the archive reader's, the safe path rule's,
// "安装包里有重复条目：<name>", "安装包缺少文件：<path>", "文件大小不符：<path>",
// "文件校验值不符：<path>", "创建暂存目录失败", the file writer's. Staged files
// are not flushed to disk here.
bool unpackAndVerify(const std::string &archivePath, const ManifestPackage &package,
                     const std::string &stagedFilesDir, std::string &error);

} // namespace update_engine
