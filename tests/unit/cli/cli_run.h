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

    std::vector<std::string> errLines() const { return lines(err); }
    std::vector<std::string> outLines() const { return lines(out); }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

}  // namespace quorvex::cli::testing
