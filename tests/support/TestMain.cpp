// main() for tests without Qt widgets: the whole run sits inside one private
// environment so that nothing can reach the real home folder.
#include "support/TestEnv.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    dvtest::TestEnv processEnv;
    return RUN_ALL_TESTS();
}
