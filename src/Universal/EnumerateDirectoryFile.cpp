/*
 * Lists a folder, sorts the entries and passes the matching files to a callback, going down into
 * matching sub-folders when asked. Each folder is read completely and closed before its first
 * callback runs, so a callback may add or remove files without disturbing the listing, and deep
 * recursion does not pile up open directories. The first negative result ends the whole walk and
 * travels up through the recursion.
 */
#include "Universal/EnumerateDirectoryFile.h"

#include "Universal/HResult.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace universal {

namespace {

// Only A to Z are folded, whatever the locale; bytes of other UTF-8 letters compare as they are.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool lessIgnoringCase(const std::string &a, const std::string &b)
{
    const auto cmp = [](char x, char y) { return lowerAscii(x) < lowerAscii(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), cmp)) {
        return true;
    }
    // Names equal except for case fall back to byte order, so "A.txt" always precedes "a.txt" and
    // the order does not depend on readdir.
    return !std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), cmp) && a < b;
}

struct Entry {
    std::string name;
    bool folder = false;
};

bool listFolder(const std::string &folder, std::vector<Entry> &out)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    while (const dirent *d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        const std::string full = platform::joinPath(folder, name);
        if (::stat(full.c_str(), &st) != 0) {
            continue; // a dangling link or an entry that went away
        }
        struct stat lst {};
        // stat follows links and lstat does not, so the two together tell a linked folder from a
        // real one. Linked folders are left out, which keeps a link to a parent from causing
        // endless recursion; linked regular files are kept.
        const bool link = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        if (S_ISDIR(st.st_mode)) {
            if (!link) {
                out.push_back({name, true});
            }
        } else if (S_ISREG(st.st_mode)) {
            out.push_back({name, false});
        }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return lessIgnoringCase(a.name, b.name); });
    return true;
}

} // namespace

// With "*ab" and "aab", the star first takes nothing and "a" matches, then "b" fails against the
// second "a". The search returns to just after the star, lets it take one character, and "ab" then
// matches the rest.
bool matchFilePattern(const std::string &pattern, const std::string &name)
{
    // Iterative wildcard match with one back-track point for the last "*".
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end may stand for nothing, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

long EnumerateDirectoryFile(const std::string &folder, bool recursive, const DirectoryFileCallback &callback,
                            const std::string &pattern)
{
    if (folder.empty() || !callback) {
        return kEInvalidArg;
    }
    std::vector<Entry> entries;
    if (!listFolder(folder, entries)) {
        return kEFail;
    }
    for (const Entry &entry : entries) {
        if (!matchFilePattern(pattern, entry.name)) {
            continue;
        }
        const std::string full = platform::joinPath(folder, entry.name);
        if (!entry.folder) {
            if (callback(full) < 0) {
                // The callback's own negative code is not passed on; the caller sees kEAbort.
                return kEAbort;
            }
        } else if (recursive) {
            // A sub-folder that cannot be read also ends the walk, and entries sorted after it are
            // not visited.
            const long hr = EnumerateDirectoryFile(full, true, callback, pattern);
            if (hr < 0) {
                return hr;
            }
        }
    }
    return kSOk;
}

} // namespace universal
