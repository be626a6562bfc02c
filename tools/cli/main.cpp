// quorvex-cli: the commands on the real streams and the library's operations.
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool inIsTerminal = isatty(STDIN_FILENO) == 1;
#ifdef _WIN32
    // A batch piped or redirected in is read as its bytes, as a named file is: text mode would end
    // it at a Ctrl-Z byte. A console stays in text mode for the one-key question.
    if (!inIsTerminal) _setmode(_fileno(stdin), _O_BINARY);
#endif
    quorvex::cli::Console console{std::cin, std::cout, std::cerr, inIsTerminal, isatty(STDERR_FILENO) == 1};
    return quorvex::cli::runCli(args, console, quorvex::cli::libraryOperations());
}
