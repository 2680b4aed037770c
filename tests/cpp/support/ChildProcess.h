#pragma once
// Runs hostile work in a forked child under a time limit and an address-space
// cap, so a hang or a blow-up fails the calling test instead of the test run.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace Tavrin3::TestSupport {

/// True in builds under AddressSanitizer or ThreadSanitizer, whose runtimes
/// reserve far more address space than any cap and abort on failed requests.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

/// Runs `work` (returning an empty string on success, else what went wrong)
/// in a child process killed after `seconds` and, outside the sanitizers,
/// limited to `bytes` of address space. Returns "" when the child succeeded,
/// else how it ended. The child runs only the calling thread.
template <class Work>
std::string run_in_child(Work&& work, unsigned seconds, rlim_t bytes)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        if (!kUnderSanitizer) {
            const rlimit cap{bytes, bytes};
            setrlimit(RLIMIT_AS, &cap);
        }
        alarm(seconds);
        int code = 0;
        try {
            const std::string failure = work();
            if (!failure.empty()) {
                std::fprintf(stderr, "child: %s\n", failure.c_str());
                code = 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child threw: %s\n", e.what());
            code = 2;
        }
        std::fflush(nullptr);
        std::_Exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "waitpid failed";
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "child exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? std::string("child ran past its time limit")
                                           : "child killed by signal " + std::to_string(WTERMSIG(status));
    return "child ended oddly";
}

} // namespace Tavrin3::TestSupport
