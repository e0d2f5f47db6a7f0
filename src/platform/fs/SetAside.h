#pragma once
// Setting a damaged file aside: the file keeps its bytes under a new name in
// its folder and no earlier copy is ever replaced.
#include "platform/Error.h"

#include <string>

namespace platform {

// Renames `path` to path + suffix, or path + ".N" + suffix (N = 1, 2, ...)
// when that name is taken, never over an existing entry. `movedTo` receives
// the new name. Works for any kind of entry (a named pipe or a folder too).
Error setAsideFile(const std::string &path, const std::string &suffix, std::string &movedTo);

// Where the notice about a damaged store that was set aside goes instead of
// standard error: a program with a log of its own (the service) hands its
// writer here. nullptr: standard error.
using DamageNoticeSink = void (*)(const std::string &notice);
void setDamageNoticeSink(DamageNoticeSink sink);

// Writes one line about a damaged store to the sink, or to standard error.
void reportDamagedStore(const std::string &notice);

} // namespace platform
