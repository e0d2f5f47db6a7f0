// main() for tests without Qt widgets: the whole run sits inside one private
// environment so that nothing can reach the real home folder. After the last
// test every worker thread is stopped and joined (WorkersAtEnd.h).
#include "support/TestEnv.h"
#include "support/WorkersAtEnd.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    const int result = RUN_ALL_TESTS();
    return dvtest::checkWorkersAfterApplicationEnded(dvtest::stopWorkersBeforeApplicationEnds(result));
}
