// quorvex-cli: the commands on the real streams and the library's operations.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    quorvex::cli::Console console{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1,
                                  isatty(STDERR_FILENO) == 1};
    return quorvex::cli::runCli(args, console, quorvex::cli::libraryOperations());
}
