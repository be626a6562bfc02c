// The Windows build end to end: its programs run under wine in the lab's PC namespace (started
// by tools/wine/wine-lab.sh, which gives them a wine prefix of their own), against the printer
// simulator. This driver is a Linux program; it reads the lab as the other lab tests do.
//   QUORVEX_WINE      the command that runs one Windows program (wine-run.sh with its architecture)
//   QUORVEX_WINE_BIN  the Windows build's folder of programs and QuorvexDLL.dll
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "lab_state.h"

namespace {

using nlohmann::json;
namespace lab = quorvex::lab;
using quorvex::lab::Printer;

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set (run under wine-lab.sh)");
    return value;
}

/// Runs one program of the Windows build with `args` (shell words) and `input` on standard input.
ProgramRun windows(const std::string& program, const std::string& args, const std::string& input = "") {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-wine-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "in", out = folder / "out", err = folder / "err";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = environment("QUORVEX_WINE") + " '" + environment("QUORVEX_WINE_BIN") + "/" +
                                program + "' " + args + " <'" + in.string() + "' >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    ProgramRun run;
    const int status = std::system(command.c_str());
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    std::filesystem::remove_all(folder);
    return run;
}

ProgramRun cli(const std::string& args, const std::string& input = "") {
    return windows("quorvex-cli.exe", args, input);
}

json parsed(const ProgramRun& run) {
    try {
        return json::parse(run.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out << run.err;
        return json::object();
    }
}

std::string record(const std::string& mac, const std::string& serial, const std::string& address) {
    return mac + " " + serial + " " + address;
}

std::multiset<std::string> labPrinters() {
    std::multiset<std::string> expected;
    for (const Printer& p : lab::current().printers)
        expected.insert(record(p.mac, p.serial, p.address));
    return expected;
}

bool holds(const Printer& p, const std::string& address) {
    for (const std::string& held : lab::addressesOf(p.ns))
        if (held.substr(0, held.find('/')) == address) return true;
    return false;
}

// --- any lab: discovery -------------------------------------------------------------------------

TEST(WineDiscover, FindsEveryPrinterOfTheLabOnceInEveryCall) {
    const int calls = std::atoi(std::getenv("QUORVEX_WINE_CALLS") ? std::getenv("QUORVEX_WINE_CALLS") : "1");
    for (int call = 0; call < calls; ++call) {
        const ProgramRun run = cli("discover --json");
        ASSERT_EQ(run.code, 0) << run.err;
        const json body = parsed(run);
        std::multiset<std::string> found;
        for (const json& p : body["printers"])
            found.insert(record(p["mac"], p["serial"], p["address"]));
        const std::multiset<std::string> expected = labPrinters();
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                            std::back_inserter(missing));
        std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_TRUE(missing.empty() && extra.empty())
            << "call " << call + 1 << ": " << missing.size() << " missing, first "
            << (missing.empty() ? "-" : missing.front()) << "; " << extra.size() << " not of the lab, first "
            << (extra.empty() ? "-" : extra.front()) << "\n"
            << run.err;
        EXPECT_EQ(body["local"]["address"], lab::current().value("LAB_PC_ADDRESS"));
        EXPECT_EQ(body["local"]["mask"], lab::current().value("LAB_PC_MASK"));
        EXPECT_EQ(body["local"]["gateway"], lab::current().value("LAB_GATEWAY"));
    }
}

// --- any lab: the header-only consumer, before anything moves ------------------------------

TEST(WineConsumer, TheHeaderOnlyProgramCallsTheThreeOperationsThroughTheDll) {
    const ProgramRun run = windows("quorvex_header_consumer.exe", "");
    // A Windows program's standard output is text: each line feed comes out as CR LF.
    std::string text = run.out;
    std::erase(text, '\r');
    std::istringstream lines(text);
    std::vector<std::string> results;
    std::multiset<std::string> records;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("fn")) results.push_back(line);
        // Each record prints as "  [MAC", "SERIAL", "ADDRESS]" (its two line feeds).
        if (line.starts_with("  [")) {
            std::string serial, address;
            std::getline(lines, serial);
            std::getline(lines, address);
            records.insert(record(line.substr(3), serial, address.substr(0, address.size() - 1)));
        }
    }
    const std::string printers = std::to_string(lab::current().printers.size());
    EXPECT_EQ(results,
              (std::vector<std::string>{"fnGetPrinterInfo=0 count=" + printers, "fnBatchSetAddr=0 count=0",
                                        // the scan cannot ask: -1, count and array untouched
                                        "fnGetOfflineAddr=-1 count=255"}))
        << run.out << run.err;
    EXPECT_EQ(records, labPrinters());
}

// --- lab: --local 32 ----------------------------------------------------------------------------

TEST(WineBatch, MovesThirtyTwoPrintersInOneBatchAndEachConfirms) {
    std::ostringstream csv;
    std::map<std::string, std::string> target;
    int host = 100;
    for (const Printer& p : lab::current().printers) {
        target[p.name] = "203.0.113." + std::to_string(host++);
        csv << p.mac << "," << target[p.name] << "\r\n";
    }
    ASSERT_EQ(target.size(), 32u);
    // wine's SendARP cannot ask: the batch goes out without the check, and since ARP cannot
    // confirm who holds the new addresses either, every line ends replied but not confirmed (6).
    const ProgramRun run = cli("batch - --force --json", csv.str());
    EXPECT_EQ(run.code, 6) << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["results"].size(), 32u);
    for (const Printer& p : lab::current().printers) {
        EXPECT_EQ(lab::moveLines(p, 1).size(), 1u) << p.name;
        EXPECT_TRUE(holds(p, target[p.name])) << p.name << " should hold " << target[p.name];
    }
}

// --- lab: --local 3 --foreign 1 -----------------------------------------------------------------

TEST(WineCli, AssignMovesOnePrinterAndDiscoverySeesItThere) {
    const Printer& p2 = lab::printerNamed("p2");
    const ProgramRun run = cli("assign " + p2.mac + " 203.0.113.77 --force --json");
    EXPECT_EQ(run.code, 6) << run.err;  // replied, but ARP cannot confirm under wine
    EXPECT_TRUE(holds(p2, "203.0.113.77"));
    const json found = parsed(cli("discover --json"));
    std::set<std::string> addresses;
    for (const json& p : found["printers"])
        if (p["mac"] == p2.mac) addresses.insert(p["address"].get<std::string>());
    EXPECT_EQ(addresses, std::set<std::string>{"203.0.113.77"});
}

TEST(WineCli, FreeFailsWithItsClearMessageInsteadOfListingAddresses) {
    // wine's SendARP cannot ask (ERROR_NOT_SUPPORTED): no address may look free.
    const ProgramRun run = cli("free");
    EXPECT_EQ(run.code, 5) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err.rfind("quorvex-cli: free-address scan failed: the ARP probes could not be carried out", 0),
        0u)
        << run.err;
}

TEST(WineCli, ABatchOnStandardInputIsReadAsItsBytes) {
    // In Windows' text mode a Ctrl-Z byte would end the input and the first line would go out.
    const Printer& p1 = lab::printerNamed("p1");
    const ProgramRun run = cli("batch - --force", p1.mac + ",203.0.113.79\r\n\x1A\r\n");
    EXPECT_EQ(run.code, 3) << run.err;
    EXPECT_NE(run.err.find("line 2: expected mac,ip[,mask,gateway], found 1 field"), std::string::npos)
        << run.err;
    EXPECT_TRUE(holds(p1, p1.address));
}

TEST(WineCli, AssignWithoutForceRefusesSinceTheArpCheckCannotRun) {
    // wine's SendARP cannot ask at all: the check says so and nothing is sent without --force.
    const Printer& p3 = lab::printerNamed("p3");
    const ProgramRun run = cli("assign " + p3.mac + " 203.0.113.78");
    EXPECT_NE(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("could not check 203.0.113.78"), std::string::npos) << run.err;
    EXPECT_TRUE(holds(p3, p3.address));
}

TEST(WineCli, WatchMovesNobodyWhileTheArpCheckCannotRun) {
    const std::vector<Printer> before = lab::current().printers;
    const ProgramRun run =
        cli("--no-journal watch --pool 203.0.113.100-203.0.113.109 --any-printer --once --json");
    EXPECT_EQ(run.code, 5) << run.out << run.err;
    EXPECT_NE(run.out.find("\"event\":\"failure\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("could not check 203.0.113.100"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\"event\":\"moving\""), std::string::npos) << run.out;
    for (const Printer& p : before) {
        if (p.name == "p2") continue;  // moved by the assign case
        EXPECT_TRUE(holds(p, p.address)) << p.name;
    }
}

}  // namespace
