/*
 * Finds the build and source trees by walking up from the running program's own path to the
 * nearest folder with the marker file, whose first line names the source tree. The result is kept
 * for the whole process, and the other folders derive from it.
 */
#include "support/TestPaths.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dvtest {

namespace {

// The file CMake writes at the top of the build tree (tests/support/CMakeLists.txt).
const char kSourceDirFile[] = "dv-source-dir";

// "/a/b" gives "/a", "/a" gives "/", and "a" gives ""; the last two results end the walk in
// findTrees().
std::string parentOf(const std::string &path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return slash == 0 ? "/" : "";
    }
    return path.substr(0, slash);
}

std::string runningProgram()
{
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return {};
    }
    // readlink() writes no terminating null; its count sets the length.
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

struct Trees {
    std::string build;
    std::string source;
};

Trees findTrees()
{
    const std::string program = runningProgram();
    for (std::string dir = parentOf(program); !dir.empty() && dir != "/"; dir = parentOf(dir)) {
        std::ifstream in(dir + "/" + kSourceDirFile);
        if (!in) {
            continue;
        }
        std::string source;
        std::getline(in, source);
        // A marker with an empty first line ends the search; folders further up are not tried.
        if (source.empty()) {
            break;
        }
        return {dir, source};
    }
    std::fprintf(stderr, "test paths: no build tree (a folder with %s) above %s\n", kSourceDirFile,
                 program.empty() ? "the running program" : program.c_str());
    return {};
}

const Trees &trees()
{
    static const Trees found = findTrees();
    return found;
}

} // namespace

const std::string &buildDir()
{
    return trees().build;
}

const std::string &sourceDir()
{
    return trees().source;
}

std::string binDir()
{
    return buildDir().empty() ? std::string() : buildDir() + "/bin";
}

std::string shotsDir()
{
    if (buildDir().empty()) {
        return {};
    }
    const std::string dir = buildDir() + "/test-shots";
    // A folder left by an earlier run is fine; after another error the path is still returned.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "test paths: cannot make %s\n", dir.c_str());
    }
    return dir;
}

} // namespace dvtest
