// quorvex-cli as a function: arguments and streams in, exit code out.
#pragma once

#include <string>
#include <vector>

#include "context.h"

namespace quorvex::cli {

/// Runs one command line (without the program name). Never throws.
int runCli(const std::vector<std::string>& args, Console& console, CoreOperations& core);

}  // namespace quorvex::cli
