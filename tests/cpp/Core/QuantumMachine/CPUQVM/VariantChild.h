#pragma once
// Runs one test of this test program again in a child process with
// TAVRIN_KERNEL_ISA set, since the kernel variant is chosen once per process.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace Tavrin3::TestSupport {

struct ChildRun {
    int status = -1; ///< pclose's status: 0 when the child passed
    std::string out, err;
};

/// This test program, running only `test` ("Suite.Name") under a two-minute
/// limit, with TAVRIN_KERNEL_ISA set to `value` (which holds no quote).
inline ChildRun run_test_with_variant(const std::string& test, const std::string& value)
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return {};
    exe[length] = '\0';
    char err_path[] = "/tmp/tavrin3_variant_child_XXXXXX";
    const int fd = mkstemp(err_path);
    if (fd < 0)
        return {};
    close(fd);
    // Without the parent's sharding or report file, the child runs its one
    // test and leaves the parent's report alone.
    const std::string command =
        "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT "
        "TAVRIN_KERNEL_ISA='" + value + "' timeout 120 '" + exe + "' --gtest_filter=" + test + " 2>'" + err_path + "'";
    ChildRun run;
    std::fflush(nullptr);
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.out.append(buffer, n);
        run.status = pclose(pipe);
    }
    std::ifstream err(err_path);
    std::ostringstream text;
    text << err.rdbuf();
    run.err = text.str();
    std::remove(err_path);
    return run;
}

/// The lines of `text` that start with `prefix`, joined.
inline std::string lines_starting(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            kept += line + "\n";
    return kept;
}

} // namespace Tavrin3::TestSupport
