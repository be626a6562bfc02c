// quorvex-cli end to end: the program itself, run in the lab's PC namespace against the printer
// simulator. Each suite runs in a lab shaped for it (see CMakeLists.txt); its tests use disjoint
// printers and targets, so their order does not matter.
// What the CLI lab tests share: quorvex-cli run with its streams in files, its JSON read back, and
// what the printers saw of it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../shell_run.h"
#include "cli_run.h"
#include "lab_state.h"

extern char** environ;

namespace quorvex::cli_lab {

using nlohmann::json;
namespace lab = quorvex::lab;
using quorvex::lab::Printer;

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Cli = quorvex::cli::testing::CliRun;

/// Runs quorvex-cli with `input` on standard input; the streams are files, never a terminal.
inline Cli cli(const std::vector<std::string>& args, const std::string& input = "") {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = folder / "in", out = folder / "out", err = folder / "err";
    // The journal goes to the test's folder unless the test names one: never the user's.
    setenv("QUORVEX_JOURNAL", (folder / "journal.csv").c_str(), 0);
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{QUORVEX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    Cli result;
    if (posix_spawn(&pid, QUORVEX_CLI, &files, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&files);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

inline json parsed(const Cli& run) {
    try {
        return json::parse(run.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out;
        return json::object();
    }
}

/// Set-address requests the printers received (they arrive from the assignment port).
inline int assignRequestsSeen() {
    int n = 0;
    for (const Printer& p : lab::current().printers)
        for (const std::string& line : quorvex::lab::logLines(p))
            n += line.starts_with("rx ") && line.find(":9110 ") != std::string::npos;
    return n;
}

/// Whether the printer's namespace holds `address` now (independent of the program's discovery).
inline bool holds(const Printer& p, const std::string& address) {
    return lab::holdsAddress(p.ns, address);
}

inline std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string colons(std::string mac) {
    for (char& c : mac)
        if (c == '-') c = ':';
    return mac;
}

/// Runs `lab.sh ARGS` from this namespace; its exit status and what it printed.
inline std::pair<int, std::string> labScript(const std::string& args) {
    return lab::runShell(std::string(QUORVEX_LAB_SCRIPT) + " " + args + " 2>&1");
}

/// A batch file that moves every printer of the lab to the other segment, 198.51.100.20 up, in
/// the lab's order; `targets` gets each printer's new address by name.
struct ForeignBatch {
    std::string csv = "mac,ip,mask,gateway\n";
    std::map<std::string, std::string> targets;
};
inline ForeignBatch everyPrinterToTheOtherSegment() {
    ForeignBatch batch;
    int n = 0;
    for (const Printer& p : lab::current().printers) {
        const std::string target = "198.51.100." + std::to_string(20 + n++);
        batch.csv += p.mac + "," + target + ",255.255.255.0,198.51.100.1\n";
        batch.targets[p.name] = target;
    }
    return batch;
}

}  // namespace quorvex::cli_lab
