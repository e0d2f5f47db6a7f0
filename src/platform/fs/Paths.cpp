/*
 * Path handling in two layers: rules that work on the text alone, and small queries that ask the
 * file system. normalizePath is the base of the first layer: equality and containment compare its
 * results, so two spellings of one path match, but symbolic links are not followed there.
 * joinPath, parentPath and fileNamePart only cut and glue the text given, without resolving dots
 * or trimming blanks. No state is kept, and failure comes back as an empty string or false.
 */
#include "platform/fs/Paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

std::string trimBlanks(const std::string &s)
{
    const char *blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) {
        return std::string();
    }
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

} // namespace

std::string normalizePath(const std::string &input)
{
    const std::string path = trimBlanks(input);
    if (path.empty()) {
        return std::string();
    }
    const bool absolute = path[0] == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    // The end of the text counts as a separator: the last part leaves pos at size + 1, which ends
    // the loop. A trailing "/" only adds one empty part, which is skipped.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) {
            next = path.size();
        }
        const std::string part = path.substr(pos, next - pos);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            // A ".." cancels only a real name before it: "a/../../b" gives "../b", while
            // "/a/../../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part); // a relative path may climb above its start
            }
            // ".." above the root stays at the root
        } else {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    // Reached by a relative path whose parts all cancelled, such as "a/.."; an absolute one
    // already holds "/".
    if (out.empty()) {
        out = ".";
    }
    return out;
}

std::string realPath(const std::string &path)
{
    // With a null buffer realpath allocates the result, which has to be freed here once it is
    // copied.
    char *r = ::realpath(path.c_str(), nullptr);
    if (!r) {
        return std::string();
    }
    std::string out(r);
    std::free(r);
    return out;
}

bool isAbsolutePath(const std::string &path)
{
    const std::string t = trimBlanks(path);
    return !t.empty() && t[0] == '/';
}

bool pathsEqual(const std::string &a, const std::string &b)
{
    return normalizePath(a) == normalizePath(b);
}

bool pathIsInside(const std::string &inner, const std::string &outer)
{
    const std::string in = normalizePath(inner);
    const std::string out = normalizePath(outer);
    if (in.empty() || out.empty() || in == out) {
        return false;
    }
    if (isAbsolutePath(in) != isAbsolutePath(out)) {
        return false;
    }
    // The root ends in its own separator, so the test below would look for "/" at in[1], which is
    // "a" in "/a", and fail.
    if (out == "/") {
        return in.size() > 1;
    }
    // The size test comes first so that in[out.size()] is a character of the path.
    return in.size() > out.size() && in.compare(0, out.size(), out) == 0 && in[out.size()] == '/';
}

bool pathIsSameOrInside(const std::string &inner, const std::string &outer)
{
    return pathsEqual(inner, outer) || pathIsInside(inner, outer);
}

bool sameFilesystem(const std::string &a, const std::string &b)
{
    // Walk up to the nearest existing folder of each side.
    auto deviceOf = [](std::string p, dev_t &dev) {
        p = normalizePath(p);
        // Any failure of stat, not only a missing entry, moves one level up. A bare relative name
        // has the parent "", which ends the loop with no device found, and the answer is then
        // false.
        while (!p.empty()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0) {
                dev = st.st_dev;
                return true;
            }
            if (p == "/" || p == ".") {
                break;
            }
            p = parentPath(p);
        }
        return false;
    };
    dev_t da = 0, db = 0;
    return deviceOf(a, da) && deviceOf(b, db) && da == db;
}

std::string joinPath(const std::string &a, const std::string &b)
{
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    size_t aEnd = a.size();
    while (aEnd > 1 && a[aEnd - 1] == '/') {
        --aEnd;
    }
    size_t bStart = 0;
    while (bStart < b.size() && b[bStart] == '/') {
        ++bStart;
    }
    const std::string head = a.substr(0, aEnd);
    // Gluing "/" on as below would give "//name" for the root.
    if (head == "/") {
        return "/" + b.substr(bStart);
    }
    return head + "/" + b.substr(bStart);
}

std::string parentPath(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    // The parent of "/" is "/" again, so a loop that climbs has to stop at the root itself, as
    // deviceOf does.
    if (slash == 0) {
        return "/";
    }
    std::string parent = p.substr(0, slash);
    // Repeated separators survive the cut: "/a//b" is cut to "/a/" and trimmed to "/a".
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    return parent;
}

std::string fileNamePart(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        return p;
    }
    return p == "/" ? std::string() : p.substr(slash + 1);
}

bool isDirectory(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool entryExists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool makeDirs(const std::string &path)
{
    std::error_code ec;
    // The error is dropped because the check that follows decides: a folder that was already there
    // counts as success, a file at that path does not.
    std::filesystem::create_directories(path, ec);
    return isDirectory(path);
}

} // namespace platform
