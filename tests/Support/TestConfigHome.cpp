// Linked into every test executable: the process gets a home and a
// configuration folder of its own, fresh and empty, before any static
// object of the framework can read them, so that no test sees what a user of
// this account stored (a default preset, mode presets, banks, an interface
// scale) and none writes there. The tools and editor hosts a test starts
// inherit them. A test executable started by a test (a death test, a test
// run again) keeps what its parent set; the folder goes when the process
// that made it exits.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr char const* TestConfigHomeMarker = "ZIQ_TEST_CONFIG_HOME";

char testConfigHomeFolder[4096];
pid_t testConfigHomeOwner = 0;

void removeTestConfigHome()
{
    // A forked child that exits must not take its parent's folder along.
    if (testConfigHomeOwner != getpid())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(testConfigHomeFolder, ignored);
}

// Priority 101: before the framework's static objects (102 on).
__attribute__((constructor(101))) void useTestConfigHome()
{
    if (std::getenv(TestConfigHomeMarker))
        return;
    char const* tmp = std::getenv("TMPDIR");
    int const n = std::snprintf(testConfigHomeFolder, sizeof testConfigHomeFolder, "%s/ziq-test-home-XXXXXX",
                                tmp && tmp[0] == '/' ? tmp : "/tmp");
    char config[sizeof testConfigHomeFolder + 16];
    if (n <= 0 || n >= int(sizeof testConfigHomeFolder) || !mkdtemp(testConfigHomeFolder) ||
        std::snprintf(config, sizeof config, "%s/.config", testConfigHomeFolder) <= 0 || mkdir(config, 0700) != 0) {
        // Running on with the user's own folders is what this prevents.
        std::fputs("test start-up: cannot make a configuration folder of the test's own\n", stderr);
        std::_Exit(1);
    }
    testConfigHomeOwner = getpid();
    std::atexit(removeTestConfigHome);
    setenv("HOME", testConfigHomeFolder, 1);
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv(TestConfigHomeMarker, testConfigHomeFolder, 1);
}

} // namespace
