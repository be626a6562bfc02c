// Programs of the lab's tests started in a namespace of the lab (a flood, a forger) for a while.
// POSIX only: the Windows builds' lab tests use lab_state.h without it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvex::lab {

/// In a child: becomes the program argv[0] names with its arguments (exit 127 when it cannot).
[[noreturn]] inline void execProgram(std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
}

/// A program started in another namespace of the lab (a flood, a forger), ended when this goes;
/// ready() once it has written `readyFile`.
class Background {
  public:
    Background(const std::string& ns, std::vector<std::string> argv, const std::string& readyFile) {
        argv.insert(argv.begin(), {"/usr/sbin/ip", "netns", "exec", ns});
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            execProgram(argv);
        }
        const auto written = [&readyFile] { return std::ifstream(readyFile).good(); };
        for (int i = 0; i < 100 && !written(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_ready = written();
    }
    ~Background() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool ready() const { return m_ready; }

  private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

}  // namespace quorvex::lab
