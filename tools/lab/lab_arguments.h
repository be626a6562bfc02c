// How the lab's programs (the printer simulator and the lab's hosts) read their command line:
// CLI11 for the options; a bad argument is one line on stderr and exit code 2. Header-only; link
// the target `quorvex_lab_arguments`.
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::lab {

/// The exit code of a bad command line.
inline constexpr int kUsageExit = 2;

/// "NAME: MESSAGE (see --help)" on stderr; returns kUsageExit.
inline int usageError(const CLI::App& app, std::string_view message) {
    std::cerr << app.get_name() << ": " << message << " (see --help)\n";
    return kUsageExit;
}

/// Reads the command line into `app`'s options. None: go on; else the exit code for main (0
/// after --help, kUsageExit after a bad argument, said on stderr).
inline std::optional<int> parseArguments(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
        std::string text = error.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
        return usageError(app, text);
    }
    return std::nullopt;
}

}  // namespace quorvex::lab
