#pragma once
// A private environment for service tests: the service log goes into the
// test's own folder, and helpers read it back.
#include "service/SvcLog.h"
#include "service/ipc/RefusalLog.h"
#include "support/TestEnv.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

class ServiceTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        env().setVar("ProgramData", env().root() + "/programdata");
        env().setVar("SystemRoot", env().root() + "/windows"); // the emulated Windows folder
        ResetSvcLogDir();
        ResetRefusalLog(); // every test sees its own first refusal lines
    }
    void TearDown() override
    {
        SetSvcLogClock(nullptr);
        SetSvcLogLimits(0, 0);
        ResetSvcLogDir();
        dvtest::TempEnvTest::TearDown();
    }

    std::string logDir() { return env().root() + "/programdata/DovrelSvc/logs"; }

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

    static bool waitFor(const std::function<bool()> &condition, int ms = 3000)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }
};
