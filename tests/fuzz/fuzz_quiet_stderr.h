#pragma once
// For targets whose code under test writes to standard error on every run (the command line's
// messages): the fuzzer's log would grow by a line or more per execution.  libFuzzer reads its
// flags after LLVMFuzzerInitialize, so the target can ask for -close_fd_mask=2 itself: what the
// code writes to standard error goes nowhere, while libFuzzer's own lines and the sanitizers'
// reports still reach the log.  A -close_fd_mask given on the command line comes later and wins.
#include <vector>

inline void QuietTargetStderr(int* argc, char*** argv) {
    static char flag[] = "-close_fd_mask=2";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, flag);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}
