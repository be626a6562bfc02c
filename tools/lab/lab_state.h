// What a running lab describes about itself (printers.csv, lab.env, the printers' logs), for tests
// that run inside it. Header-only; link the target `quorvex_lab_state`.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quorvex/ipv4.h"

namespace quorvex::lab {

struct Printer {
    std::string name;  ///< p1.. (local), f1.. (foreign), s1.. (behind the second adapter), t1.. (stranded),
                       ///< or the name `lab.sh add` was given
    std::string ns;    ///< namespace holding its address
    std::string mac;   ///< MAC text as it answers
    std::string serial;
    std::string address;  ///< address at `up` or `add`
    int prefix = 24;
    std::string segment;  ///< local, foreign, second, stranded or added
    std::string fault;    ///< normal, silent, late[:MS], twice, zero, oversize, truncated, broadcast
    std::string log;      ///< its log file
};

struct State {
    std::string folder;
    std::map<std::string, std::string> env;  ///< lab.env, quotes removed
    std::vector<Printer> printers;

    const Printer* printer(const std::string& name) const {
        for (const Printer& p : printers)
            if (p.name == name) return &p;
        return nullptr;
    }
    std::string value(const std::string& key) const {
        const auto found = env.find(key);
        return found == env.end() ? std::string() : found->second;
    }
};

/// The state of the lab this process runs in ($QUORVEX_LAB_STATE); nullopt outside a lab.
inline std::optional<State> loadState() {
    const char* folder = std::getenv("QUORVEX_LAB_STATE");
    if (!folder) return std::nullopt;
    State state;
    state.folder = folder;
    std::ifstream env(state.folder + "/lab.env");
    if (!env) return std::nullopt;
    for (std::string line; std::getline(env, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        state.env[line.substr(0, equals)] = value;
    }
    std::ifstream csv(state.folder + "/printers.csv");
    std::string line;
    std::getline(csv, line);  // header
    while (std::getline(csv, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        if (f.size() != 9) continue;
        state.printers.push_back({f[0], f[1], f[2], f[3], f[4], std::atoi(f[5].c_str()), f[6], f[7], f[8]});
    }
    return state;
}

namespace detail {
inline State loadOrExit() {
    std::optional<State> loaded = loadState();
    if (!loaded) {
        std::fprintf(stderr, "not inside a lab: run through lab-test.sh (QUORVEX_LAB_STATE unset)\n");
        std::exit(1);
    }
    return std::move(*loaded);
}
inline State& cached() {
    static State state = loadOrExit();
    return state;
}
}  // namespace detail

/// The lab this process runs in, read on first use; outside a lab the process ends with a clear
/// message.
inline const State& current() {
    return detail::cached();
}

/// The lab read afresh, after `lab.sh add` or `remove` changed it; current() returns the same
/// from then on. Pointers and references to its printers taken before are no longer valid.
inline const State& reload() {
    detail::cached() = detail::loadOrExit();
    return detail::cached();
}

/// A printer of the current lab by name; throws when the lab has none of that name.
inline const Printer& printerNamed(const std::string& name) {
    const Printer* p = current().printer(name);
    if (!p) throw std::runtime_error("the lab has no printer " + name);
    return *p;
}

/// The lines of a printer's log ("rx SOURCE:PORT LEN HEX", "tx DEST:PORT LEN HEX", "moved ...").
inline std::vector<std::string> logLines(const Printer& printer) {
    std::vector<std::string> lines;
    std::ifstream log(printer.log);
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

/// The words of a space-separated list of lab.env (LAB_LIVE, LAB_SILENT, LAB_ARP_ONLY, ...).
inline std::set<std::string> listWords(const std::string& list) {
    std::set<std::string> out;
    std::istringstream words(list);
    for (std::string word; words >> word;)
        out.insert(word);
    return out;
}

/// The addresses of such a list.
inline std::set<Ipv4Address> listAddresses(const std::string& list) {
    std::set<Ipv4Address> out;
    for (const std::string& word : listWords(list))
        if (const auto address = Ipv4Address::parse(word)) out.insert(*address);
    return out;
}

/// The address a move line gives the printer ("moved A/24 -> B/24 ..." gives B).
inline std::string movedTo(const std::string& line) {
    std::istringstream in(line);
    std::string moved, from, arrow, to;
    in >> moved >> from >> arrow >> to;
    return to.substr(0, to.find('/'));
}

/// The "moved OLD/P -> NEW/P mask M gateway G" lines of a printer's log. The simulator writes
/// them as it applies a move, which may be just after its reply, so this waits up to two seconds
/// for at least `atLeast` of them.
inline std::vector<std::string> moveLines(const Printer& printer, std::size_t atLeast) {
    std::vector<std::string> found;
    for (int attempt = 0; attempt < 40; ++attempt) {
        found.clear();
        for (const std::string& line : logLines(printer))
            if (line.starts_with("moved ")) found.push_back(line);
        if (found.size() >= atLeast) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return found;
}

/// The IPv4 addresses ("A.B.C.D/P") that the interfaces of a namespace hold right now.
inline std::vector<std::string> addressesOf(const std::string& ns) {
    std::vector<std::string> out;
    const std::string command = "ip -n " + ns + " -4 -o addr show scope global 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get())) {
        std::istringstream words(buffer.data());
        for (std::string word; words >> word;) {
            if (word == "inet" && words >> word) out.push_back(word);
        }
    }
    return out;
}

/// Whether namespace `ns` holds the dotted `address` right now, with whatever prefix length.
inline bool holdsAddress(const std::string& ns, const std::string& address) {
    for (const std::string& held : addressesOf(ns))
        if (held.substr(0, held.find('/')) == address) return true;
    return false;
}

/// Runs a shell command in the lab's switch namespace (nftables rules, captures); its status.
inline int inSwitch(const std::string& command) {
    return std::system(("ip netns exec " + current().value("LAB_SWITCH_NS") + " " + command).c_str());
}

/// Waits until a capture's file has not grown for `quiet`, for at most `atMost`. tcpdump drops
/// what it has not yet read from the kernel when it is stopped, and on a busy machine it has been
/// seen to fall seconds behind the frames: a capture is stopped only once it has caught up.
inline void waitUntilCaptured(const std::string& file,
                              std::chrono::milliseconds quiet = std::chrono::seconds(2),
                              std::chrono::milliseconds atMost = std::chrono::seconds(30)) {
    using clock = std::chrono::steady_clock;
    const auto sizeOf = [&file] {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        return in ? static_cast<long long>(in.tellg()) : -1LL;
    };
    const clock::time_point start = clock::now();
    long long size = sizeOf();
    clock::time_point grew = start;
    while (clock::now() - grew < quiet && clock::now() - start < atMost) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (const long long now = sizeOf(); now != size) {
            size = now;
            grew = clock::now();
        }
    }
}

/// Drops every set-address request the lab's switch forwards while it lives: printers that hear
/// discovery but never a move.
class SetRequestsDropped {
  public:
    SetRequestsDropped() {
        m_on = inSwitch(
                   "nft -f - <<'EOF'\n"
                   "table bridge quorvex_drop_set {\n"
                   "    chain forward {\n"
                   "        type filter hook forward priority 0; policy accept;\n"
                   "        udp dport 3289 udp length 33 counter drop\n"
                   "    }\n"
                   "}\n"
                   "EOF") == 0;
    }
    ~SetRequestsDropped() { inSwitch("nft delete table bridge quorvex_drop_set"); }
    SetRequestsDropped(const SetRequestsDropped&) = delete;
    SetRequestsDropped& operator=(const SetRequestsDropped&) = delete;
    bool on() const { return m_on; }

  private:
    bool m_on = false;
};

/// Hosts (namespace fg) that answer discovery with the given ADDR=MAC[,serial=S] forgeries while
/// this lives: `lab.sh forge` of the lab script `labScript`, at most `count` requests within
/// `seconds`.
class Forgeries {
  public:
    Forgeries(const std::string& labScript, const std::vector<std::string>& forgeries, int count = 50,
              int seconds = 60)
        : m_script(labScript) {
        std::string command = m_script + " forge";
        for (const std::string& forgery : forgeries)
            command += " " + forgery;
        command += " --count " + std::to_string(count) + " --seconds " + std::to_string(seconds);
        m_on = std::system(command.c_str()) == 0;
    }
    ~Forgeries() { std::system((m_script + " forge off").c_str()); }
    Forgeries(const Forgeries&) = delete;
    Forgeries& operator=(const Forgeries&) = delete;
    bool on() const { return m_on; }

  private:
    const std::string m_script;
    bool m_on = false;
};

}  // namespace quorvex::lab
