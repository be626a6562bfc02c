// quorvex-cli: the commands on the real streams and the library's operations.
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int signal) {
    g_caught.store(signal);
}

/// SIGINT and SIGTERM noted, once sending has begun; a second one ends the program as usual.
class ProcessStopSignal final : public quorvex::cli::StopSignal {
  public:
    void arm() override {
#ifdef _WIN32
        // The C runtime resets a handler to the default before calling it: the second one ends it.
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
#else
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
#endif
    }
    int caught() const override {
        return g_caught.load();
    }
};

/// A standard stream the program was started without: false for standard output, whose
/// report would be lost. A closed descriptor is taken by /dev/null, so that no socket the
/// library opens becomes one of them.
bool isOpen(int fd) {
#ifdef _WIN32
    return _get_osfhandle(fd) != -1;
#else
    return fcntl(fd, F_GETFD) != -1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const bool outOpen = isOpen(STDOUT_FILENO);
#ifndef _WIN32
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (!isOpen(fd)) open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // the lowest: fd
#endif
    if (!outOpen) {
        std::cerr << "quorvex-cli: cannot write to standard output: it is closed; nothing done\n";
        return static_cast<int>(quorvex::cli::ExitCode::OutputFailed);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool inIsTerminal = isatty(STDIN_FILENO) == 1;
#ifdef _WIN32
    // A batch piped or redirected in is read as its bytes, as a named file is: text mode would end
    // it at a Ctrl-Z byte. A console stays in text mode for the one-key question.
    if (!inIsTerminal) _setmode(_fileno(stdin), _O_BINARY);
#endif
    ProcessStopSignal stop;
    quorvex::cli::Console console{std::cin, std::cout, std::cerr, inIsTerminal, isatty(STDERR_FILENO) == 1,
                                  &stop};
    console.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    return quorvex::cli::runCli(args, console, quorvex::cli::libraryOperations());
}
