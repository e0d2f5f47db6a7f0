#pragma once
// Every test runs in a private world: HOME, the XDG folders, the registry,
// the pipe folder, the public desktop, the power command and the polkit
// actions folder all point into a
// fresh temporary folder that is removed afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace dvtest {

class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    // The temporary root; every variable below points inside it.
    const std::string &root() const { return root_; }
    // root() + "/" + rel, with the parent folders created.
    std::string path(const std::string &rel) const;

    std::string home() const { return root_ + "/home"; }
    std::string configHome() const { return root_ + "/config"; }
    std::string dataHome() const { return root_ + "/data"; }
    std::string runtimeDir() const { return root_ + "/runtime"; }
    std::string registryDir() const { return root_ + "/registry"; }
    std::string pipeDir() const { return root_ + "/pipe"; }
    std::string publicDesktop() const { return root_ + "/public-desktop"; }
    std::string tempDir() const { return root_ + "/tmp"; }
    // Each run of the power command appends its arguments as one line here.
    std::string powerLog() const { return root_ + "/power.log"; }

    // Sets a variable for the rest of this environment's life (restored afterwards).
    void setVar(const std::string &name, const std::string &value);
    void unsetVar(const std::string &name);

private:
    void remember(const std::string &name);

    std::string root_;
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// Drops what the code under test caches once per process from the environment
// (a data folder path, say): every TestEnv calls each added reset when it has
// set its variables and again when it has restored them, so that each test
// sees its own folders. A test program adds the resets of the code it tests
// with a static, e.g. `const bool added = dvtest::addProcessStateReset(&fn);`.
bool addProcessStateReset(void (*reset)());

// Puts a hook that cases set (a clock, an observer, a stand-in for a system
// call or a dialog) back to the program's own after every case, once the
// case's fixture is gone: also when an assertion ended the case before the
// line that would have put it back, so no later case runs with it. Added with
// a static as addProcessStateReset.
bool addHookReset(void (*reset)());

// A test fixture with a fresh TestEnv per test.
class TempEnvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TestEnv &env() { return *env_; }

private:
    TestEnv *env_ = nullptr;
};

// Reads / writes a whole file (test convenience; throws nothing, empty on failure).
std::string readFile(const std::string &path);
bool writeFile(const std::string &path, const std::string &data);
// Writes a whole file beside `path` and moves it in by one rename, as a
// careful writer does: a running program that polls `path` never reads it
// half-made (writeFile truncates first and fills later).
bool writeFileWhole(const std::string &path, const std::string &data);

// Removes a folder tree.
void removeTree(const std::string &path);

// The names in a folder (without "." and ".."), sorted; empty when it cannot
// be read.
std::vector<std::string> namesIn(const std::string &folder);

} // namespace dvtest
