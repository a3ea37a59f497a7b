#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Qt aborts without a display; test binaries may run with none.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
