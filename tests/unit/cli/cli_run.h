// What one run of quorvex-cli gave, for the unit tests (in-process) and the lab tests (the program).
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace quorvex::cli::testing {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;

    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

}  // namespace quorvex::cli::testing
