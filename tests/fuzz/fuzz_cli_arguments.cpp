// Any bytes as quillon-cli's arguments (separated by NUL bytes, at most 16), parsed and run with
// no ScanTool on the system and no update server: parsing must never crash, and every run must
// end with one of the documented exit statuses.  Arguments with a '/' are left out, so that no
// file outside the scratch folder is read or written.
#include "cli/cli_main.h"
#include "tests/fuzz/fuzz_quiet_stderr.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string scratch;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    QuietTargetStderr(argc, argv);
    scratch = MakeFuzzScratchDir("cli");
    for (const char* sub : {"/dev", "/sys", "/sys/class", "/sys/class/tty"})
        mkdir((scratch + sub).c_str(), 0755);
    setenv("QUILLON_DEV_DIR", (scratch + "/dev").c_str(), 1);
    setenv("QUILLON_SYSFS_ROOT", (scratch + "/sys").c_str(), 1);
    setenv("QUILLON_ONLINE", "0", 1);
    setenv("QUILLON_UPDATE_HOST", "http://127.0.0.1:9", 1);
    // What the commands print is not under test here.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512)
        return 0;
    std::vector<std::string> arguments{"quillon-cli"};
    std::string current;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (current.find('/') != std::string::npos)
                return 0;
            arguments.push_back(current);
            current.clear();
            if (arguments.size() > 17)
                return 0;
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Files named on the command line land in the scratch folder; the fuzzer's own paths are
    // relative to where it was started.
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(scratch.c_str()) != 0)
        std::abort();
    const int status = RunCli(static_cast<int>(arguments.size()), argv.data());
    if (fchdir(here) != 0)
        std::abort();
    close(here);
    // 0 done, 1 failed, 2 usage, 3 no ScanTool.
    if (status < 0 || status > 3)
        __builtin_trap();
    return 0;
}
