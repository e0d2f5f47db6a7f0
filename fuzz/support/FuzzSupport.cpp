/*
 * Sets up one process to run readers inside a throwaway folder, and holds the file, input and exit
 * helpers used around them. privateRoot() makes the folder and rewrites the environment on its
 * first call; privatePath() and both application starters go through it, so the environment is set
 * before Qt starts. The folder's path lives in one static holder whose destructor deletes the tree
 * at normal exit. Seeds take another way out: seedOutputFolder() names the target folder,
 * writeSeed() fills it, and seedsWritten() ends the process.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace dvfuzz {

namespace {

// Removes the private folder when the process ends; touches no Qt.
struct PrivateRoot {
    // Empty until mkdtemp has succeeded, so the destructor deletes only a folder this process
    // made.
    std::string path;
    ~PrivateRoot()
    {
        // DV_FUZZ_KEEP counts as soon as it is set, even to an empty text; the tree then stays for
        // inspection.
        if (!path.empty() && !std::getenv("DV_FUZZ_KEEP")) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

PrivateRoot &rootHolder()
{
    // A function-local static is built on first use and destroyed at normal exit, which is what
    // triggers the removal.
    static PrivateRoot root;
    return root;
}

void setVar(const char *name, const std::string &value) { ::setenv(name, value.c_str(), 1); }

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A fatal message still has to be printed and end the process; every other type is dropped.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::abort();
    }
}

// Qt keeps a reference to argc and uses argv for as long as the application lives, so these are
// globals, not locals of the starters.
int g_argc = 1;
char g_name[] = "dovrel-fuzz";
char *g_argv[] = {g_name, nullptr};
QCoreApplication *g_app = nullptr;

} // namespace

const std::string &privateRoot()
{
    PrivateRoot &root = rootHolder();
    // Later calls must return here: TMPDIR points into the folder by then, and a second run would
    // nest a new root inside the first.
    if (!root.path.empty()) {
        return root.path;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dovrel-fuzz.XXXXXX";
    // mkdtemp replaces the six X's in the text itself, so afterwards the pattern is the real path.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    root.path = pattern;
    const std::string &r = root.path;
    for (const char *dir : {"home/Desktop", "config", "data", "cache", "runtime", "registry", "pipe",
                            "machine-pipe", "public-desktop", "tmp", "programdata", "firewall", "scratch"}) {
        fs::create_directories(r + "/" + dir);
    }
    ::chmod((r + "/runtime").c_str(), 0700);
    setVar("HOME", r + "/home");
    setVar("XDG_CONFIG_HOME", r + "/config");
    setVar("XDG_DATA_HOME", r + "/data");
    setVar("XDG_CACHE_HOME", r + "/cache");
    setVar("XDG_RUNTIME_DIR", r + "/runtime");
    setVar("DOVREL_REGISTRY_DIR", r + "/registry");
    setVar("DOVREL_PIPE_DIR", r + "/pipe");
    setVar("DOVREL_MACHINE_PIPE_DIR", r + "/machine-pipe");
    setVar("DOVREL_PUBLIC_DESKTOP", r + "/public-desktop");
    setVar("DOVREL_POWER_COMMAND", "/bin/true");
    setVar("ProgramData", r + "/programdata");
    setVar("DOVREL_FIREWALL_FILE", r + "/firewall/firewall.json");
    setVar("DOVREL_POLKIT_ACTIONS_DIR", r + "/polkit-actions");
    setVar("TMPDIR", r + "/tmp");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    return root.path;
}

std::string privatePath(const std::string &rel)
{
    const fs::path p = fs::path(privateRoot()) / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    return p.string();
}

bool writeFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size > 0) {
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    return bool(out);
}

bool writeFile(const std::string &path, const std::string &data)
{
    return writeFile(path, reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
}

void emptyFolder(const std::string &folder)
{
    std::error_code ec;
    // A missing folder sets ec and ends the loop at once; an entry that cannot be removed is
    // skipped through its own error code.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

void ensureCoreApplication()
{
    privateRoot();
    // An application of either kind is kept, so whichever starter runs first decides the kind for
    // the whole process.
    if (QCoreApplication::instance()) {
        return;
    }
    qInstallMessageHandler(quietMessages);
    g_app = new QCoreApplication(g_argc, g_argv);
}

void ensureGuiApplication()
{
    privateRoot();
    if (QCoreApplication::instance()) {
        return;
    }
    qInstallMessageHandler(quietMessages);
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // before it.
    setVar("QT_QPA_PLATFORM", "offscreen");
    g_app = new QGuiApplication(g_argc, g_argv);
}

std::string takeChunk(const std::uint8_t *&data, std::size_t &size)
{
    // Too short for a length: a lone last byte is consumed, so a caller looping until size is 0
    // comes to an end.
    if (size < 2) {
        data += size;
        size = 0;
        return std::string();
    }
    // Low byte first: 02 01 means 258. With 03 00 and only two bytes after it, the chunk is those
    // two.
    std::size_t want = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
    data += 2;
    size -= 2;
    if (want > size) {
        want = size;
    }
    std::string chunk(reinterpret_cast<const char *>(data), want);
    data += want;
    size -= want;
    return chunk;
}

std::string seedOutputFolder()
{
    const char *folder = std::getenv("DV_FUZZ_WRITE_SEEDS");
    return folder && *folder ? std::string(folder) : std::string();
}

void writeSeed(const std::string &name, const std::string &bytes)
{
    const std::string path = seedOutputFolder() + "/" + name;
    if (!writeFile(path, bytes)) {
        std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
        std::exit(1);
    }
}

bool readFileText(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void seedsWritten()
{
    std::fprintf(stderr, "seeds written to %s\n", seedOutputFolder().c_str());
    std::fflush(stderr);
    std::exit(0);
}

void broken(const char *target, const std::string &what)
{
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace dvfuzz
