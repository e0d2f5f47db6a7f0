#pragma once
// Walks a folder and hands every file whose name matches a pattern to a
// callback, in name order (compared ignoring case).
#include <functional>
#include <string>

namespace universal {

// The callback gets the file's full path; a negative result stops the walk.
using DirectoryFileCallback = std::function<long(const std::string &path)>;

// `pattern` is a file-name pattern with "*" (any run of characters) and "?"
// (one character), matched ignoring case; other characters stand for
// themselves. The pattern filters folder names too: with `recursive` the walk
// enters the sub-folders whose names match it (never through a symbolic
// link). kEInvalidArg for an empty folder or callback, kEFail when the folder
// cannot be read, kEAbort when the callback stopped the walk, 0 otherwise.
long EnumerateDirectoryFile(const std::string &folder, bool recursive, const DirectoryFileCallback &callback,
                            const std::string &pattern);

// The pattern match EnumerateDirectoryFile uses.
bool matchFilePattern(const std::string &pattern, const std::string &name);

} // namespace universal
