/*
 * Gives tests a temporary folder tree with environment variables pointing into it, and undoes both
 * afterwards. The constructor makes the folders, sets the variables through remember(), which
 * saves the earlier values, and then runs the registered resets; the destructor restores the
 * values, runs the resets again and removes the tree. Environments can nest, since an inner one
 * saves and restores the outer one's values, but they must end in reverse order.
 */
#include "support/TestEnv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace dvtest {

namespace {

std::string makeTempRoot()
{
    const char *base = std::getenv("DV_TEST_TMP_BASE");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dvtest.XXXXXX";
    std::string buf = tmpl;
    if (!::mkdtemp(buf.data())) {
        std::abort();
    }
    return buf;
}

// Function-local, because resets are registered by statics of other source files, which may run
// before a plain global vector here would have been constructed.
std::vector<void (*)()> &processStateResets()
{
    static std::vector<void (*)()> resets;
    return resets;
}

void resetProcessState()
{
    for (void (*reset)() : processStateResets()) {
        reset();
    }
}

std::vector<void (*)()> &hookResets()
{
    static std::vector<void (*)()> resets;
    return resets;
}

// After every case, with or without a private environment.
class HookResets : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (void (*reset)() : hookResets()) {
            reset();
        }
    }
};

} // namespace

bool addHookReset(void (*reset)())
{
    // The static's initializer runs once, so ten registrations still append one listener; gtest's
    // listener list takes ownership of it.
    [[maybe_unused]] static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new HookResets);
        return true;
    }();
    hookResets().push_back(reset);
    return true;
}

bool addProcessStateReset(void (*reset)())
{
    processStateResets().push_back(reset);
    return true;
}

TestEnv::TestEnv()
    : root_(makeTempRoot())
{
    for (const std::string &dir : {home(), configHome(), dataHome(), runtimeDir(), registryDir(), pipeDir(),
                                   publicDesktop(), tempDir(), home() + "/Desktop"}) {
        fs::create_directories(dir);
    }
    ::chmod(runtimeDir().c_str(), 0700);

    const std::string recorder = root_ + "/power-command";
    writeFile(recorder, "#!/bin/sh\necho \"$@\" >> '" + powerLog() + "'\n");
    ::chmod(recorder.c_str(), 0755);

    setVar("HOME", home());
    setVar("XDG_CONFIG_HOME", configHome());
    setVar("XDG_DATA_HOME", dataHome());
    setVar("XDG_CACHE_HOME", root_ + "/cache");
    setVar("XDG_RUNTIME_DIR", runtimeDir());
    setVar("DOVREL_REGISTRY_DIR", registryDir());
    setVar("DOVREL_PIPE_DIR", pipeDir());
    setVar("DOVREL_MACHINE_PIPE_DIR", root_ + "/machine-pipe");
    setVar("DOVREL_PUBLIC_DESKTOP", publicDesktop());
    setVar("DOVREL_POWER_COMMAND", recorder);
    setVar("TMPDIR", tempDir());
    // Only test programs that ask for it talk to the X server (see dv_gtest).
    const char *keepDisplay = std::getenv("DV_TEST_KEEP_DISPLAY");
    if (keepDisplay && std::string(keepDisplay) == "0") {
        unsetVar("DISPLAY");
    }
    setVar("ProgramData", root_ + "/programdata");
    setVar("DOVREL_FIREWALL_FILE", root_ + "/firewall/firewall.json");
    setVar("DOVREL_POLKIT_ACTIONS_DIR", root_ + "/polkit-actions");
    // After the last setVar, so that what a reset makes the code read anew comes from this
    // environment.
    resetProcessState();
}

TestEnv::~TestEnv()
{
    for (const auto &entry : saved_) {
        if (entry.second.first) {
            ::setenv(entry.first.c_str(), entry.second.second.c_str(), 1);
        } else {
            ::unsetenv(entry.first.c_str());
        }
    }
    resetProcessState();
    // The variable's presence decides, so even an empty value keeps the tree.
    if (!std::getenv("DV_TEST_KEEP")) {
        removeTree(root_);
    }
}

std::string TestEnv::path(const std::string &rel) const
{
    // `rel` must be relative: joining an absolute path would drop root_ and lead out of the tree.
    fs::path p = fs::path(root_) / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    return p.string();
}

void TestEnv::remember(const std::string &name)
{
    // The first value seen is the one kept: with HOME at /a, setVar to /b and then to /c leaves /a
    // saved. A variable that did not exist is stored as (false, ""), so the destructor unsets it
    // instead of leaving it empty.
    if (saved_.count(name)) {
        return;
    }
    const char *old = std::getenv(name.c_str());
    saved_[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
}

void TestEnv::setVar(const std::string &name, const std::string &value)
{
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void TestEnv::unsetVar(const std::string &name)
{
    remember(name);
    ::unsetenv(name.c_str());
}

void TempEnvTest::SetUp()
{
    env_ = new TestEnv();
}

void TempEnvTest::TearDown()
{
    delete env_;
    env_ = nullptr;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const std::string &path, const std::string &data)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return bool(out);
}

bool writeFileWhole(const std::string &path, const std::string &data)
{
    // In the same folder, as rename() cannot cross file systems. The stream is closed when
    // writeFile returns, before the rename.
    const std::string aside = path + ".whole-tmp";
    return writeFile(aside, data) && std::rename(aside.c_str(), path.c_str()) == 0;
}

void removeTree(const std::string &path)
{
    std::error_code ec;
    // Make everything writable first so that read-only fixtures can go.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator enters a folder on the next increment, so the added rights come in time for
        // its contents. Symlinks are skipped because the change would reach their target, which
        // may lie outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path, ec);
}

std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir() gives no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace dvtest
