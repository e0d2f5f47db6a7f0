#include "platform/fs/PlaceNesting.h"

#include "platform/fs/Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Deeper than any tree a path can name (PATH_MAX allows about 2048 levels).
constexpr int kMaxChain = 4096;

// The nearest existing ancestor of the resolved path `place`, itself included.
std::string nearestExisting(const std::string &place)
{
    std::string at = place;
    struct stat st {};
    while (::lstat(at.c_str(), &st) != 0 && at != "/") {
        at = parentPath(at);
    }
    return at;
}

// The chain of the folder at the resolved path `place`, or of its nearest
// existing ancestor; `exists` tells whether the chain starts at `place` itself.
std::vector<PlaceId> chainOfPlace(const std::string &place, bool &exists)
{
    const std::string at = nearestExisting(place);
    exists = at == place;
    const int fd = ::open(at.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat st {};
    std::vector<PlaceId> chain;
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        // A file where a folder is asked for: it stands for itself, below its folder.
        chain.push_back(PlaceId{st.st_dev, st.st_ino});
        const int parent = ::openat(fd, "..", O_PATH | O_CLOEXEC);
        ::close(fd);
        if (parent < 0) {
            return chain;
        }
        const std::vector<PlaceId> above = placeChainOf(parent);
        ::close(parent);
        chain.insert(chain.end(), above.begin(), above.end());
        return chain;
    }
    chain = placeChainOf(fd);
    ::close(fd);
    return chain;
}

// Where `id` stands in `chain` (-1: nowhere).
int indexIn(const std::vector<PlaceId> &chain, const PlaceId &id)
{
    const auto it = std::find(chain.begin(), chain.end(), id);
    return it == chain.end() ? -1 : int(it - chain.begin());
}

} // namespace

std::string resolvedPlace(const std::string &path)
{
    const std::string normal = normalizePath(path);
    if (normal.empty() || normal[0] != '/') {
        return std::string();
    }
    std::string prefix = normal;
    std::string tail;
    for (;;) {
        const std::string real = realPath(prefix);
        if (!real.empty()) {
            return tail.empty() ? real : joinPath(real, tail);
        }
        if (prefix == "/") {
            return normal;
        }
        const std::string name = fileNamePart(prefix);
        tail = tail.empty() ? name : joinPath(name, tail);
        prefix = parentPath(prefix);
    }
}

bool placeIdOf(int fd, PlaceId &out)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    out = PlaceId{st.st_dev, st.st_ino};
    return true;
}

std::vector<PlaceId> placeChainOf(int dirFd)
{
    std::vector<PlaceId> chain;
    PlaceId id;
    if (!placeIdOf(dirFd, id)) {
        return chain;
    }
    chain.push_back(id);
    int at = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    while (at >= 0 && int(chain.size()) < kMaxChain) {
        const int up = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = up;
        PlaceId upId;
        if (at < 0 || !placeIdOf(at, upId) || upId == chain.back()) {
            break; // the root: its ".." is itself
        }
        chain.push_back(upId);
    }
    if (at >= 0) {
        ::close(at);
    }
    return chain;
}

bool placeIsAtOrBelow(int dirFd, const PlaceId &folder)
{
    return indexIn(placeChainOf(dirFd), folder) >= 0;
}

Nesting placeNesting(const std::string &first, const std::string &second)
{
    const std::string a = resolvedPlace(first);
    const std::string b = resolvedPlace(second);
    if (a.empty() || b.empty()) {
        return Nesting::Apart;
    }
    if (a == b) {
        return Nesting::Same;
    }
    if (pathIsInside(a, b)) {
        return Nesting::Inside;
    }
    if (pathIsInside(b, a)) {
        return Nesting::Contains;
    }
    // Written apart: a bind mount or a second mount may still show one folder
    // in two places, which their identities tell.
    bool aExists = false;
    bool bExists = false;
    const std::vector<PlaceId> chainA = chainOfPlace(a, aExists);
    const std::vector<PlaceId> chainB = chainOfPlace(b, bExists);
    if (chainA.empty() || chainB.empty()) {
        return Nesting::Apart;
    }
    if (aExists && bExists && chainA.front() == chainB.front()) {
        return Nesting::Same;
    }
    // A missing first path is made below the start of its chain.
    if (bExists) {
        const int at = indexIn(chainA, chainB.front());
        if (at > 0 || (at == 0 && !aExists)) {
            return Nesting::Inside;
        }
    }
    if (aExists) {
        const int at = indexIn(chainB, chainA.front());
        if (at > 0 || (at == 0 && !bExists)) {
            return Nesting::Contains;
        }
    }
    return Nesting::Apart;
}

} // namespace platform
