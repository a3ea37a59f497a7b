#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Qt aborts without a display; test binaries may run with none.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_FONT_DPI");
    // Settings and runtime files go to a private folder, never the user's.
    char folder[] = "/tmp/pelmora-tests-XXXXXX";
    if (mkdtemp(folder)) {
        std::string base(folder);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return result;
}
