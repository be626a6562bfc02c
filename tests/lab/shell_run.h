// A shell command run from the test's namespace: its exit status and all it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace quorvex::lab {

/// `command` through the shell (add "2>&1" to catch standard error too); -1 when it did not run
/// or was killed by a signal.
inline std::pair<int, std::string> runShell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    const int status = pclose(pipe.release());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace quorvex::lab
