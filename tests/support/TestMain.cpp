// Test entry shared by every test program. ctest runs each test case as its
// own process, many at a time; each process works in a fresh scratch folder
// (also its HOME), so files that tests write never meet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    char folder[] = "/tmp/velorin-test-XXXXXX";
    const bool scratch = mkdtemp(folder) != nullptr && chdir(folder) == 0;
    if (scratch) setenv("HOME", folder, 1);
    const int result = RUN_ALL_TESTS();
    if (scratch) {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    return result;
}
