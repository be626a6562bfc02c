// quorvex-cli watch end to end: the program runs in the background in the lab's PC namespace,
// its JSON Lines are read as they come, and printers are plugged in (and out) of the running lab
// with `lab.sh add` and `lab.sh remove`. Each suite runs in a lab of its own (see CMakeLists.txt);
// the rows of one suite share it, each with a pool, a journal and printers of its own, and each
// unplugs its printers again.
// What the watch lab tests share: the running watch and its events, printers plugged in for a
// test, and the journal a test reads back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../shell_run.h"
#include "lab_state.h"
#include "quorvex/journal.h"

extern char** environ;

namespace quorvex::watch_lab {

using nlohmann::json;
namespace lab = quorvex::lab;
using lab::Printer;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

/// How long an event may take to come: rounds of two seconds, under whatever load ctest -j makes.
constexpr seconds kEventTimeout{45};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A folder of this test process for journals, plans and the watch's standard error.
inline std::filesystem::path workFolder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-watch-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

/// `quorvex-cli --journal J watch OPTIONS --json` running in the background; its events are read
/// as they come, never waiting longer than asked. The destructor kills what still runs.
class Watch {
  public:
    Watch(const std::string& journal, const std::vector<std::string>& options) {
        static int number = 0;
        m_errPath = workFolder() / ("watch-" + std::to_string(++number) + ".err");
        std::vector<std::string> argv{QUORVEX_CLI, "--journal", journal, "watch"};
        argv.insert(argv.end(), options.begin(), options.end());
        // A watch that names no printers moves any printer only when told so.
        const auto given = [&](const char* option) {
            return std::find(options.begin(), options.end(), option) != options.end();
        };
        if (!given("--only-mac") && !given("--only-serial") && !given("--plan") && !given("--any-printer"))
            argv.push_back("--any-printer");
        argv.push_back("--json");
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&files, out[1], 1);
        posix_spawn_file_actions_addopen(&files, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, QUORVEX_CLI, &files, nullptr, pointers.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&files);
        close(out[1]);
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~Watch() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool running() const { return m_pid > 0; }

    /// The first event (of all read so far, then of those still to come) named `event` whose
    /// fields include `fields`; none when it did not come within `timeout` or the output ended.
    std::optional<json> await(const std::string& event, const json& fields = json::object(),
                              seconds timeout = kEventTimeout) {
        const Clock::time_point end = Clock::now() + timeout;
        for (std::size_t seen = 0;;) {
            for (; seen < m_events.size(); ++seen)
                if (matches(m_events[seen], event, fields)) return m_events[seen];
            if (m_ended || !readSome(end)) return std::nullopt;
        }
    }

    /// Every event read so far named `event` (all of them for an empty name).
    std::vector<json> events(const std::string& event = "") const {
        std::vector<json> out;
        for (const json& e : m_events)
            if (event.empty() || e.value("event", "") == event) out.push_back(e);
        return out;
    }

    void signal(int number) const {
        if (m_pid > 0) kill(m_pid, number);
    }

    /// The exit status once the program ended within `timeout`, its last events read; none while
    /// it still runs.
    std::optional<int> exitStatus(seconds timeout) {
        const Clock::time_point end = Clock::now() + timeout;
        while (!m_ended && readSome(end)) {
        }
        if (m_pid <= 0) return m_status;
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = 0;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    /// What it wrote to standard error (a file here, never a terminal).
    std::string errText() const { return readFile(m_errPath); }

    /// What it wrote, for failure messages.
    std::string transcript() const {
        std::string text = "events:\n";
        for (const json& e : m_events)
            text += "  " + e.dump() + "\n";
        return text + "standard error:\n" + errText();
    }

  private:
    static bool matches(const json& e, const std::string& event, const json& fields) {
        if (e.value("event", "") != event) return false;
        for (const auto& [key, value] : fields.items())
            if (!e.contains(key) || e[key] != value) return false;
        return true;
    }

    /// Reads what came until `end`; false when nothing came in time or the output ended.
    bool readSome(Clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (m_out < 0 || left.count() <= 0) return false;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n == 0) {
            m_ended = true;
            return false;
        }
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        m_partial.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t newline; (newline = m_partial.find('\n')) != std::string::npos;) {
            const std::string line = m_partial.substr(0, newline);
            m_partial.erase(0, newline + 1);
            try {
                json e = json::parse(line);
                EXPECT_TRUE(e.is_object() && e.contains("time") && e.contains("event")) << line;
                m_events.push_back(std::move(e));
            } catch (const json::exception& error) {
                ADD_FAILURE() << "not a JSON line: " << line << " (" << error.what() << ")";
            }
        }
        return true;
    }

    pid_t m_pid = 0;
    int m_out = -1;
    std::filesystem::path m_errPath;
    std::string m_partial;
    std::vector<json> m_events;
    bool m_ended = false;
    std::optional<int> m_status;
};

/// Runs `lab.sh ARGS` from this namespace; its exit status and what it printed.
inline std::pair<int, std::string> labScript(const std::string& args) {
    return quorvex::lab::runShell(std::string(QUORVEX_LAB_SCRIPT) + " " + args + " 2>&1");
}

/// A printer plugged into the running lab by `lab.sh add NAME OPTIONS`, unplugged again by
/// `lab.sh remove` when it ends (so a failed row leaves none behind for the next).
class PluggedIn {
  public:
    explicit PluggedIn(const std::string& name, const std::string& options = "") {
        const auto [status, output] = labScript("add " + name + " " + options);
        if (status != 0) throw std::runtime_error("lab.sh add " + name + " failed: " + output);
        // "lab: added NAME MAC SERIAL at ADDR/P"
        std::istringstream words(output.substr(output.find("lab: added ")));
        std::string said, added, named, mac, serial, at, address;
        words >> said >> added >> named >> mac >> serial >> at >> address;
        const std::optional<lab::State> state = lab::loadState();
        const Printer* listed = state ? state->printer(name) : nullptr;
        if (!listed) throw std::runtime_error("printers.csv does not list the added " + name + ": " + output);
        m_printer = *listed;
        m_plugged = true;
        EXPECT_EQ(named, name) << output;
        EXPECT_EQ(mac, m_printer.mac) << output;
        EXPECT_EQ(serial, m_printer.serial) << output;
        EXPECT_EQ(address, m_printer.address + "/" + std::to_string(m_printer.prefix)) << output;
        EXPECT_EQ(m_printer.segment, "added");
    }
    ~PluggedIn() { unplug(); }
    PluggedIn(const PluggedIn&) = delete;
    PluggedIn& operator=(const PluggedIn&) = delete;

    void unplug() {
        if (!m_plugged) return;
        m_plugged = false;
        const auto [status, output] = labScript("remove " + m_printer.name);
        EXPECT_EQ(status, 0) << "lab.sh remove " << m_printer.name << ": " << output;
    }

    const Printer& operator*() const { return m_printer; }
    const Printer* operator->() const { return &m_printer; }

  private:
    Printer m_printer;
    bool m_plugged = false;
};

/// Set-address requests for `p` (its MAC in the request) that its log shows it received; they
/// arrive from the assignment port, as broadcasts every printer hears.
inline int setRequestsFor(const Printer& p) {
    std::string mac;
    for (const char c : p.mac)
        if (std::isxdigit(static_cast<unsigned char>(c))) mac += static_cast<char>(std::tolower(c));
    int n = 0;
    for (const std::string& line : lab::logLines(p)) {
        const std::size_t port = line.find(":9110 25 ");
        if (!line.starts_with("rx ") || port == std::string::npos) continue;
        n += line.compare(port + 9 + 10, mac.size(), mac) == 0;  // the MAC follows the 5-byte tag
    }
    return n;
}

/// Ends a watch by `number` and expects it to stop cleanly: exit status 0 soon, its last event
/// `stopped` with the signal's name.
inline void stop(Watch& watch, int number = SIGINT) {
    watch.signal(number);
    const std::optional<int> status = watch.exitStatus(seconds(20));
    ASSERT_TRUE(status) << "still running 20 s after the signal\n" << watch.transcript();
    EXPECT_EQ(*status, 0) << watch.transcript();
    const std::vector<json> all = watch.events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back()["event"], "stopped") << watch.transcript();
    EXPECT_EQ(all.back()["signal"], number == SIGINT ? "SIGINT" : "SIGTERM") << watch.transcript();
}

/// A journal of its own for each run of a test.
inline std::string freshJournal(const std::string& name) {
    const std::filesystem::path path = workFolder() / (name + ".csv");
    std::filesystem::remove(path);
    return path.string();
}

/// The journal's entries (one a target and run) that name `mac`.
inline std::vector<quorvex::JournalRow> entriesOf(const std::string& journal, const std::string& mac) {
    std::vector<quorvex::JournalRow> out;
    for (const quorvex::JournalRow& row : quorvex::journalEntries(quorvex::readJournal(journal).rows))
        if (row.mac == mac) out.push_back(row);
    return out;
}

}  // namespace quorvex::watch_lab
