// What the hostile lab tests share: programs of this build run with their input and output in
// files, the exported class's discovery, and the moves a printer's log shows.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QuorvexDLL.h"
#include "lab_process.h"
#include "lab_state.h"

namespace quorvex::hostile_lab {

using nlohmann::json;
namespace lab = quorvex::lab;
namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline fs::path scratch() {
    const fs::path folder = fs::temp_directory_path() / ("qvx-hostile-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

/// A program of this build started with its input and output in files of its own folder (its
/// standard output to `outPath` instead when given); finish() waits for it.
class Started {
  public:
    Started(std::vector<std::string> argv, const std::string& input, const std::string& outPath = "") {
        static int runs = 0;
        m_folder = scratch() / ("run" + std::to_string(++runs));
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "in", std::ios::binary) << input;
        const std::string out = outPath.empty() ? (m_folder / "out").string() : outPath;
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen((m_folder / "in").c_str(), "r", stdin);
            std::freopen(out.c_str(), "w", stdout);
            std::freopen((m_folder / "err").c_str(), "w", stderr);
            lab::execProgram(argv);
        }
    }
    pid_t pid() const { return m_pid; }
    Outcome finish() {
        Outcome result;
        int status = 0;
        waitpid(m_pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readFile(m_folder / "out");
        result.err = readFile(m_folder / "err");
        return result;
    }

  private:
    fs::path m_folder;
    pid_t m_pid = -1;
};

/// Runs a program of this build with its output in files; waits for it.
inline Outcome run(std::vector<std::string> argv, const std::string& input = "") {
    return Started(std::move(argv), input).finish();
}

inline Outcome cli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), QUORVEX_CLI);
    return run(args, input);
}

inline Started startCli(std::vector<std::string> args, const std::string& input = "",
                        const std::string& outPath = "") {
    args.insert(args.begin(), QUORVEX_CLI);
    return Started(std::move(args), input, outPath);
}

/// MAC text -> address text of every record the exported class returns for 32 slots.
inline std::map<std::string, std::string> discoverThroughTheClass() {
    char records[PRINTER_SLOTS][PRINTER_RECORD_SIZE] = {};
    int count = PRINTER_SLOTS;
    CQuorvexDLL dll;
    EXPECT_EQ(dll.fnGetPrinterInfo(records, &count), QUORVEX_OK);
    std::map<std::string, std::string> found;
    for (int i = 0; i < count; ++i) {
        const std::string text(records[i]);
        const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        found[text.substr(0, first)] = text.substr(second + 1);
    }
    return found;
}

/// The "moved" lines of a printer's log so far.
inline std::size_t movesNow(const lab::Printer& printer) {
    std::size_t moves = 0;
    for (const std::string& line : lab::logLines(printer))
        moves += line.starts_with("moved ") ? 1 : 0;
    return moves;
}

}  // namespace quorvex::hostile_lab
