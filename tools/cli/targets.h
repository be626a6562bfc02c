// What the user asks printers to become: targets from the command line or a batch file, and the
// checks that need no network.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/ipv4.h"

namespace quorvex::cli {

/// One printer to move.
struct Target {
    int line = 0;    ///< line of the batch file; 0 for the command line
    MacAddress mac;  ///< for a target named by serial: set once discovery found it
    Ipv4Address address;
    std::optional<Ipv4Address> mask;     ///< none: the PC's adapter supplies it
    std::optional<Ipv4Address> gateway;  ///< none: the PC's adapter supplies it
    std::optional<std::string> serial;   ///< the plan names the printer by its serial number
    /// With `serial`: the line names the MAC too, and only a printer that answers with both is it.
    bool macAndSerial = false;
};

/// A problem with one line of input; line 0 for the command line.
struct RowError {
    int line = 0;
    std::string message;
};

/// "line 3: " for a batch line, nothing for the command line.
std::string linePrefix(int line);

/// "bad gateway "gw"", with the reason when an address part has a leading zero.
std::string badAddress(std::string_view what, std::string_view text);

/// --mask and --gateway, each empty or an address; the problem with the first bad one.
std::optional<std::string> parseMaskAndGateway(const std::string& maskText, const std::string& gatewayText,
                                               std::optional<Ipv4Address>& mask,
                                               std::optional<Ipv4Address>& gateway);

/// One target from its texts: MAC (or, `bySerial`, the serial number), address, then optionally
/// mask and gateway (an empty text: the adapter supplies it). The batch file and the command line both come
/// through here. Only the texts and the MAC are judged here; whether address, mask and gateway agree is the
/// core's address check, once the PC's adapter is known. Sets `target` and returns none, or returns the first
/// problem found.
std::optional<std::string> parseTarget(const std::vector<std::string_view>& fields, Target& target,
                                       bool bySerial = false);

/// Limits of a batch file: whatever it holds, reading it takes bounded memory and output.
inline constexpr std::size_t kMaxBatchRows = 4096;
inline constexpr std::size_t kMaxLineBytes = 1024;
inline constexpr std::size_t kMaxListedErrors = 20;
/// The longest serial number a printer sends.
inline constexpr std::size_t kMaxSerialLength = 10;

struct BatchFile {
    std::vector<Target> targets;
    std::vector<RowError> errors;  ///< the first kMaxListedErrors problems
    std::size_t moreErrors = 0;    ///< problems found beyond those
};

/// Reads RFC 4180 CSV rows "mac,ip[,mask,gateway]" (quoted fields, CRLF or LF, a UTF-8 byte-order
/// mark). A first row whose first field is "mac" is a header; so is one that names the columns
/// (mac or serial or both, ip, and optionally mask and gateway) in any order, and the rows then follow
/// it. Under a header with both, a row fills one of mac and serial, or both (macAndSerial). Blank lines and
/// lines starting with "#" are skipped. Every row is checked and each problem carries its line number; a MAC
/// or serial or target that appears twice is a problem of the later line. A line over kMaxLineBytes is a
/// problem of its own; past kMaxBatchRows rows the rest is not read.
BatchFile readBatchFile(std::istream& in);
/// The batch file `path` ("-": `standardInput`), read as bytes; none when it cannot be opened,
/// and `problem` then says so ("cannot read plan.csv: No such file or directory").
std::optional<BatchFile> readBatchFile(const std::string& path, std::istream& standardInput,
                                       std::string& problem);

}  // namespace quorvex::cli
