// main() for tests without Qt widgets: the whole run sits inside one private
// environment so that nothing can reach the real home folder. After the last
// test every worker thread is stopped and joined (WorkersAtEnd.h). A broken
// pipe or socket is ignored as the programs ignore it: the write fails and
// the case reports why, where the signal would end the run without a word.
#include "platform/process/BrokenPipes.h"
#include "support/TestEnv.h"
#include "support/WorkersAtEnd.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    platform::ignoreBrokenPipes();
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    const int result = RUN_ALL_TESTS();
    return dvtest::checkWorkersAfterApplicationEnded(dvtest::stopWorkersBeforeApplicationEnds(result));
}
