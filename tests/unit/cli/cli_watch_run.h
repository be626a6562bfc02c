// Watch mode over the scripted core, as its tests run it: printers plugged in by the fake clock's
// time, the watch's JSON events read back, a folder for journals.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_core.h"
#include "watch.h"

// Its own namespace: its printer() hides the core fake's for the watch's tests.
namespace quorvex::cli::testing::watch_testing {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline FakeCore::Printer printer(int n, std::string_view address, std::string serial = "") {
    char mac[24];
    std::snprintf(mac, sizeof mac, "02-51-56-04-%02X-%02X", (n >> 8) & 0xFF, n & 0xFF);
    return makePrinter(mac, serial.empty() ? "QVA" + std::to_string(1000000 + n) : serial, address);
}

/// A printer that turns up at a time of the fake clock.
struct Plug {
    std::chrono::milliseconds at;
    FakeCore::Printer printer;
};

struct WatchRun {
    CliRun run;
    std::vector<json> events;

    std::vector<json> of(std::string_view event) const {
        std::vector<json> found;
        for (const json& e : events)
            if (e.value("event", "") == event) found.push_back(e);
        return found;
    }
    /// Every event's name and its main field, e.g. "confirmed 203.0.113.100".
    std::vector<std::string> outline(std::string_view event, std::string_view field) const {
        std::vector<std::string> found;
        for (const json& e : of(event))
            found.push_back(e.value(std::string(field), ""));
        return found;
    }
};

/// Whether the watch's arguments say which printers it may move (else the runners add
/// --any-printer, as a user who means every printer does).
inline bool namesWhichPrinters(const std::vector<std::string>& args) {
    for (const char* option : {"--only-mac", "--only-serial", "--plan", "--any-printer"})
        if (std::find(args.begin(), args.end(), option) != args.end()) return true;
    return false;
}

/// Runs watch with --json until SIGINT arrives at `stopAt` on the fake clock.
inline WatchRun watch(FakeCore& core, std::vector<std::string> args, std::vector<Plug> plugs = {},
                      std::chrono::milliseconds stopAt = 20s, const std::string& input = "") {
    ScriptedStop stop;
    core.stop = &stop;
    core.beforeDiscover = [&] {
        for (Plug& plug : plugs)
            if (plug.at >= 0ms && core.slept >= plug.at) {
                core.printers.push_back(plug.printer);
                plug.at = -1ms;
            }
        if (core.slept >= stopAt) stop.signal = SIGINT;
    };
    std::vector<std::string> argv{"watch", "--json"};
    if (std::find(args.begin(), args.end(), "--journal") == args.end())
        argv.insert(argv.begin(), "--no-journal");
    argv.insert(argv.end(), args.begin(), args.end());
    if (!namesWhichPrinters(args)) argv.push_back("--any-printer");
    WatchRun result{runWith(core, argv, input), {}};
    core.beforeDiscover = nullptr;
    core.stop = nullptr;
    for (const std::string& line : result.run.outLines()) {
        try {
            result.events.push_back(json::parse(line));
        } catch (const json::exception&) {
            ADD_FAILURE() << "not a JSON line: " << line;
        }
    }
    return result;
}

class TempFolder {
  public:
    TempFolder() : m_path(fs::temp_directory_path() / ("qvx-watch-test-" + std::to_string(getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

  private:
    fs::path m_path;
};

inline const std::vector<std::string> kPool{"--pool", "203.0.113.100-203.0.113.109"};

}  // namespace quorvex::cli::testing::watch_testing
