#pragma once
// A private environment for service tests: the service log goes into the
// test's own folder, and helpers read it back. The user database the service
// asks (root and nobody unless a test writes its own) and logind's state
// folder (no sessions) are the test's own too, whatever this machine has.
#include "service/CallerLog.h"
#include "service/SvcLog.h"
#include "service/ipc/CallerRights.h"
#include "service/ipc/RefusalLog.h"
#include "support/TestEnv.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A stand-in for the system log's socket: a datagram socket in the test's
// folder that keeps what the service sends it.
class SystemLogListener {
public:
    explicit SystemLogListener(const std::string &path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ::unlink(path.c_str());
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        SetSystemLogSocket(path);
    }
    ~SystemLogListener()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        ::unlink(path_.c_str());
    }
    SystemLogListener(const SystemLogListener &) = delete;
    SystemLogListener &operator=(const SystemLogListener &) = delete;

    bool bound() const { return bound_; }
    // The messages that came since the last call.
    std::vector<std::string> take()
    {
        std::vector<std::string> messages;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 0) {
                return messages;
            }
            messages.emplace_back(buffer, std::size_t(n));
        }
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

class ServiceTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        env().setVar("ProgramData", env().root() + "/programdata");
        env().setVar("SystemRoot", env().root() + "/windows"); // the emulated Windows folder
        env().setVar("DOVREL_USER_DB", env().root() + "/userdb");
        env().setVar("DOVREL_RUN_DIR", env().root() + "/run");
        writeUserDatabase("root:x:0:0:root:/root:/bin/sh\n"
                          "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n",
                          "root:x:0:\nsudo:x:27:\nwheel:x:10:\nadm:x:4:\nnogroup:x:65534:\n");
        std::filesystem::create_directories(env().root() + "/run/systemd/sessions");
        std::filesystem::create_directories(env().root() + "/run/user");
        ResetSvcLogDir();
        ResetRefusalLog(); // every test sees its own first refusal lines
        ResetCallerLog();
        ForgetCallerRights(); // answers of another test's user database
        SetCallerRightsLifetime(0);
        // What would go to the system log goes nowhere unless a test listens.
        SetSystemLogSocket(env().root() + "/no-system-log");
    }
    void TearDown() override
    {
        SetSvcLogClock(nullptr);
        SetSvcLogLimits(0, 0);
        ResetSvcLogDir();
        dvtest::TempEnvTest::TearDown();
    }

    std::string logDir() { return env().root() + "/programdata/DovrelSvc/logs"; }

    // Replaces the service's user database: the passwd and group files' text.
    void writeUserDatabase(const std::string &passwd, const std::string &group)
    {
        dvtest::writeFile(env().root() + "/userdb/passwd", passwd);
        dvtest::writeFile(env().root() + "/userdb/group", group);
        ForgetCallerRights();
    }
    // A logind session file of `uid` in the given state ("active", "closing" ...).
    void addLoginSession(const std::string &id, std::uint32_t uid, const std::string &state)
    {
        dvtest::writeFile(env().root() + "/run/systemd/sessions/" + id,
                          "# This is private data. Do not parse.\nUID=" + std::to_string(uid) +
                              "\nUSER=u\nACTIVE=1\nSTATE=" + state + "\nREMOTE=0\nTYPE=tty\n");
    }

    // Every log file's text, in name order.
    std::string logText()
    {
        std::string all;
        std::error_code ec;
        std::vector<std::string> files;
        for (const auto &entry : std::filesystem::directory_iterator(logDir(), ec)) {
            files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string &f : files) {
            all += dvtest::readFile(f);
        }
        return all;
    }
};
