// One simulated printer: its identity, its fault mode and how it answers a datagram. Pure: the
// program around it does the sockets, the timers, the log and the address moves.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/ipv4.h"

namespace quorvex::sim {

enum class Fault {
    Normal,
    Silent,     ///< receives and logs, never answers
    Late,       ///< answers after `lateBy`, past the host's listening window
    Twice,      ///< two answers per request copy
    Zero,       ///< a zero-length datagram instead of each answer
    Oversize,   ///< each answer padded past the host's 1024-byte buffer
    Truncated,  ///< each answer cut short, before the serial number
    Broadcast,  ///< answers by broadcast to the sender's port, as a printer with no route back must
};

struct PrinterConfig {
    std::string name;    ///< tag of its log
    std::string mac;     ///< MAC text, 17 characters as sent
    std::string serial;  ///< 10 characters
    Ipv4Address address;
    int prefix = 24;
    Fault fault = Fault::Normal;
    std::chrono::milliseconds lateBy{800};
};

/// Parses "name=p1,mac=02-51-56-00-00-01,serial=QVL0000001,address=203.0.113.20/24,fault=late:900".
/// name, mac, serial and address are required. On failure returns nullopt and sets `error`.
std::optional<PrinterConfig> parsePrinterConfig(std::string_view text, std::string& error);

/// What a printer does about one received datagram.
struct Response {
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds delay{0};
        bool broadcast = false;  ///< to 255.255.255.255 at the sender's port, not to the sender
    };
    std::vector<Answer> answers;  ///< each sent back to the datagram's source, from the printer's address
    struct Move {
        Ipv4Address address;
        int prefix = 0;
        Ipv4Address mask;
        Ipv4Address gateway;
    };
    std::optional<Move> move;  ///< after answering: take this address (when it differs)
};

/// The device side of the protocol. An information request gets one reply per copy; a
/// set-address request whose MAC field is this printer's own gets a reply text starting with its
/// MAC text, and a move when it names a lab address. Anything else gets nothing.
Response respond(const PrinterConfig& printer, std::span<const std::uint8_t> datagram);

/// Whether the lab may hold the address (203.0.113.0/24 and 198.51.100.0/24, host part 1..254).
bool isLabAddress(Ipv4Address address);
/// Leading one bits of a mask.
int prefixLength(Ipv4Address mask);
/// Lower-case hexadecimal pairs, no separators.
std::string hexText(std::span<const std::uint8_t> bytes);

}  // namespace quorvex::sim
