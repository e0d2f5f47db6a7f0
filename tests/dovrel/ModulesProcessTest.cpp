// The desktop program loads the user-defined tools at start-up and starts the
// auto-start ones shortly after its event loop runs.
#include "RunningProgram.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ModulesProcessTest = dvtest::TempEnvTest;

TEST_F(ModulesProcessTest, AutoStartToolRunsSoonAfterStart)
{
    const std::string modules = env().dataHome() + "/Dovrel/Modules";
    const std::string marker = env().path("autostarted.txt");
    const std::string script = env().path("data/Dovrel/Modules/Mark/mark.sh");
    ASSERT_TRUE(dvtest::writeFile(script, "#!/bin/sh\necho \"$@\" > '" + marker + "'\n"));
    ::chmod(script.c_str(), 0755);
    ASSERT_TRUE(dvtest::writeFile(modules + "/Modules.json",
                                  R"({"version":"1","tabs":[{"name":"t","tools":[)"
                                  R"({"name":"web","path":"https://example.org/","auto_start":true},)"
                                  R"({"name":"mark","path":"\\Mark\\mark.sh","auto_start":true}]}]})"));
    dvtest::RunningProgram program;
    ASSERT_TRUE(program.start({}, env().path("program.out")));
    // Started 1500 ms after the event loop; the limit allows for a loaded machine.
    EXPECT_TRUE(dvtest::waitSleeping([&] { return !dvtest::readFile(marker).empty(); }, 60000))
        << dvtest::readFile(env().path("program.out"));
    EXPECT_EQ(dvtest::readFile(marker), "/startbymain\n");
}

} // namespace
