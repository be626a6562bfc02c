// What the user asks printers to become: targets from the command line or a batch file, and the
// checks that need no network.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/ipv4.h"

namespace quorvex::cli {

/// One printer to move.
struct Target {
    int line = 0;  ///< line of the batch file; 0 for the command line
    MacAddress mac;
    Ipv4Address address;
    std::optional<Ipv4Address> mask;     ///< none: the PC's adapter supplies it
    std::optional<Ipv4Address> gateway;  ///< none: the PC's adapter supplies it
};

/// A problem with one line of input; line 0 for the command line.
struct RowError {
    int line = 0;
    std::string message;
};

/// "line 3: " for a batch line, nothing for the command line.
std::string linePrefix(int line);

/// A subnet mask of 1 to 30 leading one bits.
bool isNetmask(Ipv4Address mask);
/// Why `target` cannot be given to a printer whose subnet has `mask`; none when it can.
std::optional<std::string> targetProblem(Ipv4Address target, Ipv4Address mask);

struct BatchFile {
    std::vector<Target> targets;
    std::vector<RowError> errors;
};

/// Reads "mac,ip[,mask,gateway]" lines. A first line whose first field is "mac" is a header;
/// blank lines and lines starting with "#" are skipped. Every line is checked and each problem
/// carries its line number; a MAC or target that appears twice is a problem of the later line.
BatchFile readBatchFile(std::istream& in);

}  // namespace quorvex::cli
