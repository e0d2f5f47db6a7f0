// The dispatcher of the "serve" verb: a stop that comes while the service is
// still starting waits for the start to end instead of running beside it.
#include "ServiceTestFixture.h"
#include "platform/process/ServiceControl.h"
#include "service/host/ServiceConfig.h"
#include "service/ipc/ServiceDispatcher.h"
#include "service/host/ServiceHost.h"
#include "service/host/ServiceRuntime.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

// A host whose start sends SIGTERM to the control thread and then waits until
// the dispatcher has either held the stop back or run it at once.
class SlowStartHost : public IServiceHost {
public:
    pthread_t controlThread {};
    bool startSucceeds = true;

    bool OnStart(int, char **) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        starting_ = true;
        pthread_kill(controlThread, SIGTERM);
        cv_.wait_for(lock, std::chrono::seconds(30), [this] { return held_ || stops_ > 0; });
        starting_ = false;
        return startSucceeds;
    }
    void OnStop() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopsDuringStart_ += starting_ ? 1 : 0;
        ++stops_;
        cv_.notify_all();
    }
    void Held()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = true;
        cv_.notify_all();
    }

    bool held_ = false;
    int stops_ = 0;
    int stopsDuringStart_ = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool starting_ = false;
};

class ServiceDispatcherTest : public ServiceTest {
protected:
    void TearDown() override
    {
        SetHeldControlHook(nullptr);
        SetRunningAsService(false);
        ServiceTest::TearDown();
    }

    static Json::Value reportedStatus()
    {
        Json::Value value;
        Json::Reader().parse(dvtest::readFile(platform::ServiceControl::statusFilePath(kServiceName)), value);
        return value;
    }
};

TEST_F(ServiceDispatcherTest, StopDuringStartWaitsForTheStartToEnd)
{
    struct Case {
        bool startSucceeds;
        int stops;
        unsigned exitCode;
    };
    for (const Case c : {Case {true, 1, 0u}, Case {false, 0, platform::kErrorServiceSpecificError}}) {
        SCOPED_TRACE(c.startSucceeds ? "start succeeds" : "start fails");
        SlowStartHost host;
        host.startSucceeds = c.startSucceeds;
        std::vector<std::uint32_t> heldControls;
        SetHeldControlHook([&](std::uint32_t control) {
            heldControls.push_back(control);
            host.Held();
        });
        std::thread controls([&host] {
            host.controlThread = pthread_self();
            RunServiceControls(host);
        });
        controls.join(); // returns only once the service has stopped

        EXPECT_TRUE(host.held_);
        EXPECT_EQ(heldControls, std::vector<std::uint32_t> {kServiceControlStop});
        EXPECT_EQ(host.stopsDuringStart_, 0);
        EXPECT_EQ(host.stops_, c.stops);
        const Json::Value status = reportedStatus();
        EXPECT_EQ(status["state"].asUInt(), platform::kServiceStopped);
        EXPECT_EQ(status["win32ExitCode"].asUInt(), c.exitCode);
    }
}

} // namespace
