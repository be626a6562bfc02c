// quorvex-cli watch end to end: the program runs in the background in the lab's PC namespace,
// its JSON Lines are read as they come, and printers are plugged in (and out) of the running lab
// with `lab.sh add` and `lab.sh remove`. Each suite runs in a lab of its own (see CMakeLists.txt);
// the rows of one suite share it, each with a pool, a journal and printers of its own, and each
// unplugs its printers again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lab_state.h"
#include "quorvex/journal.h"

extern char** environ;

namespace {

using nlohmann::json;
namespace lab = quorvex::lab;
using lab::Printer;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

/// How long an event may take to come: rounds of two seconds, under whatever load ctest -j makes.
constexpr seconds kEventTimeout{45};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A folder of this test process for journals, plans and the watch's standard error.
std::filesystem::path workFolder() {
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
std::pair<int, std::string> labScript(const std::string& args) {
    const std::string command = std::string(QUORVEX_LAB_SCRIPT) + " " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    const int status = pclose(pipe.release());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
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
int setRequestsFor(const Printer& p) {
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
void stop(Watch& watch, int number = SIGINT) {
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
std::string freshJournal(const std::string& name) {
    const std::filesystem::path path = workFolder() / (name + ".csv");
    std::filesystem::remove(path);
    return path.string();
}

/// The journal's entries (one a target and run) that name `mac`.
std::vector<quorvex::JournalRow> entriesOf(const std::string& journal, const std::string& mac) {
    std::vector<quorvex::JournalRow> out;
    for (const quorvex::JournalRow& row : quorvex::journalEntries(quorvex::readJournal(journal).rows))
        if (row.mac == mac) out.push_back(row);
    return out;
}

// Lab: no printers at all; they are plugged in one after another.
TEST(WatchPlugIn, PrintersPluggedInOneAfterAnotherGetThePoolInOrder) {
    const std::string journal = freshJournal("order");
    Watch watch(journal, {"--pool", "203.0.113.100-203.0.113.109"});
    ASSERT_TRUE(watch.running());
    const std::optional<json> started = watch.await("started");
    ASSERT_TRUE(started) << watch.transcript();
    EXPECT_EQ((*started)["pool"], "203.0.113.100-203.0.113.109");
    EXPECT_EQ((*started)["pool_size"], 10);
    EXPECT_EQ((*started)["free"], 10);
    EXPECT_EQ((*started)["every"], 2);
    EXPECT_EQ((*started)["local"]["address"], lab::current().value("LAB_PC_ADDRESS"));
    const std::string run = (*started)["run"];

    const std::vector<std::string> expected{"203.0.113.100", "203.0.113.101", "203.0.113.102"};
    std::vector<std::unique_ptr<PluggedIn>> printers;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        printers.push_back(std::make_unique<PluggedIn>("w" + std::to_string(i + 1)));
        const Printer& p = **printers.back();
        const std::optional<json> seen = watch.await("seen", {{"mac", p.mac}});
        ASSERT_TRUE(seen) << watch.transcript();
        EXPECT_EQ((*seen)["serial"], p.serial);
        EXPECT_EQ((*seen)["address"], p.address);
        const std::optional<json> moving = watch.await("moving", {{"mac", p.mac}});
        ASSERT_TRUE(moving) << watch.transcript();
        EXPECT_EQ((*moving)["from"], p.address);
        EXPECT_EQ((*moving)["to"], expected[i]);
        EXPECT_EQ((*moving)["attempt"], 1);
        const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p.mac}});
        ASSERT_TRUE(confirmed) << watch.transcript();
        EXPECT_EQ((*confirmed)["to"], expected[i]);
        EXPECT_EQ((*confirmed)["serial"], p.serial);
        EXPECT_TRUE(lab::holdsAddress(p.ns, expected[i])) << p.name;
        EXPECT_FALSE(lab::holdsAddress(p.ns, p.address)) << p.name;
    }
    stop(watch);
    const json stopped = watch.events().back();
    EXPECT_EQ(stopped["seen"], 3);
    EXPECT_EQ(stopped["moved"], 3);
    EXPECT_EQ(stopped["pool_left"], 7);
    EXPECT_EQ(watch.errText(), "") << "no status line off a terminal";

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Printer& p = **printers[i];
        const std::vector<quorvex::JournalRow> entries = entriesOf(journal, p.mac);
        ASSERT_EQ(entries.size(), 1u) << p.name;
        EXPECT_EQ(entries[0].command, "watch");
        EXPECT_EQ(entries[0].run, run);
        EXPECT_EQ(entries[0].outcome, quorvex::JournalOutcome::Confirmed);
        EXPECT_EQ(entries[0].serial, p.serial);
        EXPECT_EQ(entries[0].oldAddress, p.address);
        EXPECT_EQ(entries[0].newAddress, expected[i]);
    }
}

TEST(WatchPlugIn, PrintersPluggedInTogetherGetTheLowestAddressesInTheOrderSeen) {
    const std::string journal = freshJournal("together");
    Watch watch(journal, {"--pool", "203.0.113.110-203.0.113.119"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    std::vector<std::unique_ptr<PluggedIn>> printers;
    for (const char* name : {"t1", "t2", "t3"})
        printers.push_back(std::make_unique<PluggedIn>(name));
    for (const auto& p : printers)
        ASSERT_TRUE(watch.await("confirmed", {{"mac", (*p)->mac}})) << watch.transcript();

    const std::vector<std::string> lowest{"203.0.113.110", "203.0.113.111", "203.0.113.112"};
    const std::vector<json> seen = watch.events("seen");
    ASSERT_EQ(seen.size(), 3u) << watch.transcript();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::optional<json> confirmed = watch.await("confirmed", {{"mac", seen[i]["mac"]}}, seconds(0));
        ASSERT_TRUE(confirmed);
        EXPECT_EQ((*confirmed)["to"], lowest[i]) << watch.transcript();
    }
    for (const auto& p : printers)
        EXPECT_TRUE(lab::holdsAddress((*p)->ns, watch.await("confirmed", {{"mac", (*p)->mac}})->at("to")));
    stop(watch);
}

TEST(WatchPlugIn, APrinterPastTheLastPoolAddressWaitsWhereItIs) {
    const std::string journal = freshJournal("used-up");
    Watch watch(journal, {"--pool", "203.0.113.120-203.0.113.120"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn first("u1");
    ASSERT_TRUE(watch.await("confirmed", {{"mac", first->mac}, {"to", "203.0.113.120"}}))
        << watch.transcript();
    const PluggedIn second("u2");
    ASSERT_TRUE(watch.await("seen", {{"mac", second->mac}})) << watch.transcript();
    const std::optional<json> usedUp = watch.await("pool_used_up");
    ASSERT_TRUE(usedUp) << watch.transcript();
    EXPECT_EQ((*usedUp)["waiting"], 1);
    stop(watch);
    for (const json& moving : watch.events("moving"))
        EXPECT_EQ(moving["mac"], first->mac) << watch.transcript();
    EXPECT_EQ(watch.events().back()["pool_left"], 0);
    EXPECT_EQ(setRequestsFor(*second), 0);
    EXPECT_TRUE(lab::holdsAddress(second->ns, second->address));
}

// Printers whose answers are odd but whole: each is still one printer, moved once.
struct FaultCase {
    const char* mode;  ///< the simulator's fault mode
    const char* pool;
};

class WatchFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(WatchFaults, APrinterWithOddAnswersIsFollowedAsOneAndConfirmedOnce) {
    const FaultCase& c = GetParam();
    Watch watch(freshJournal(std::string("fault-") + c.mode), {"--pool", c.pool});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn p(std::string("f") + c.mode, std::string("--fault ") + c.mode);
    const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p->mac}});
    ASSERT_TRUE(confirmed) << watch.transcript();
    const std::string to = (*confirmed)["to"];
    EXPECT_EQ(to, std::string(c.pool).substr(0, std::string(c.pool).find('-')));
    stop(watch);
    EXPECT_EQ(watch.events("seen").size(), 1u) << watch.transcript();
    EXPECT_EQ(watch.events("confirmed").size(), 1u) << watch.transcript();
    EXPECT_TRUE(lab::holdsAddress(p->ns, to));
}

const FaultCase kFaultCases[] = {
    {"twice", "203.0.113.140-203.0.113.144"},      // two answers to each request copy
    {"broadcast", "203.0.113.145-203.0.113.149"},  // answers by broadcast, as one with no route back
};
INSTANTIATE_TEST_SUITE_P(Odd, WatchFaults, testing::ValuesIn(kFaultCases),
                         [](const auto& row) { return std::string(row.param.mode); });

// Lab: one local printer p1 (203.0.113.20), one ARP-only host (203.0.113.250). Each row's pool
// starts at an address that is not to be handed out; p1 is kept out by --only-mac.
struct HeldCase {
    const char* name;
    const char* pool;
    const char* held;
    std::string reason;  ///< what the skip's reason must say
    const char* given;
};

class WatchSkips : public testing::TestWithParam<HeldCase> {};

TEST_P(WatchSkips, AHeldPoolAddressIsSkippedForTheNext) {
    const HeldCase& c = GetParam();
    const std::string journal = freshJournal(std::string("held-") + c.name);
    Watch watch(journal, {"--pool", c.pool, "--only-mac", "02-51-56-04"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn p(std::string("h") + c.name);
    const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p->mac}});
    ASSERT_TRUE(confirmed) << watch.transcript();
    EXPECT_EQ((*confirmed)["to"], c.given);
    EXPECT_TRUE(lab::holdsAddress(p->ns, c.given));
    const std::optional<json> skipped = watch.await("address_skipped", {{"address", c.held}}, seconds(0));
    ASSERT_TRUE(skipped) << watch.transcript();
    EXPECT_NE((*skipped)["reason"].get<std::string>().find(c.reason), std::string::npos)
        << (*skipped)["reason"];
    for (const json& moving : watch.events("moving"))
        EXPECT_NE(moving["to"], c.held) << watch.transcript();
    stop(watch);
    EXPECT_TRUE(lab::holdsAddress(lab::printerNamed("p1").ns, "203.0.113.20"));
}

const HeldCase kHeldCases[] = {
    {"live", "203.0.113.250-203.0.113.252", "203.0.113.250", "held by a live host (", "203.0.113.251"},
    {"pc", "203.0.113.10-203.0.113.12", "203.0.113.10", "this PC's own address", "203.0.113.11"},
    {"gateway", "203.0.113.1-203.0.113.3", "203.0.113.1", "the PC's gateway", "203.0.113.2"},
    // p1 is filtered, yet its address is held all the same.
    {"printer", "203.0.113.20-203.0.113.22", "203.0.113.20", "held by printer QVL0000001 (02-51-56-00-00-01)",
     "203.0.113.21"},
};
INSTANTIATE_TEST_SUITE_P(Held, WatchSkips, testing::ValuesIn(kHeldCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Lab: no printers. Each row plugs in one printer that the watch must leave alone, then one it
// must move; the first never gets a set request and keeps its factory address.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> options;
    std::string plan;    ///< the --plan file's text, if any
    const char* alone;   ///< lab.sh add options of the printer left alone
    const char* moved;   ///< of the one moved
    std::string reason;  ///< how the left_alone reason must start
    const char* target;
    const char* mask;
};

class WatchChooses : public testing::TestWithParam<ChoiceCase> {};

TEST_P(WatchChooses, LeavesAloneWhatIsNotItsToMoveAndMovesTheRest) {
    const ChoiceCase& c = GetParam();
    std::vector<std::string> options = c.options;
    if (!c.plan.empty()) {
        const std::filesystem::path plan = workFolder() / (std::string(c.name) + "-plan.csv");
        std::ofstream(plan) << c.plan;
        options.insert(options.end(), {"--plan", plan.string()});
    }
    Watch watch(freshJournal(std::string("choice-") + c.name), options);
    ASSERT_TRUE(watch.await("started")) << watch.transcript();

    const PluggedIn alone(std::string("a") + c.name, c.alone);
    const std::optional<json> left = watch.await("left_alone", {{"mac", alone->mac}});
    ASSERT_TRUE(left) << watch.transcript();
    EXPECT_EQ((*left)["serial"], alone->serial);
    EXPECT_EQ((*left)["address"], alone->address);
    EXPECT_TRUE((*left)["reason"].get<std::string>().starts_with(c.reason)) << (*left)["reason"];

    const PluggedIn moved(std::string("m") + c.name, c.moved);
    const std::optional<json> moving = watch.await("moving", {{"mac", moved->mac}});
    ASSERT_TRUE(moving) << watch.transcript();
    EXPECT_EQ((*moving)["to"], c.target);
    EXPECT_EQ((*moving)["mask"], c.mask);
    ASSERT_TRUE(watch.await("confirmed", {{"mac", moved->mac}, {"to", c.target}})) << watch.transcript();
    EXPECT_TRUE(lab::holdsAddress(moved->ns, c.target));
    stop(watch);

    // The rounds that moved the other one left this one where it was, and said so only once.
    std::size_t saidAlone = 0;
    for (const json& e : watch.events("left_alone"))
        saidAlone += e["mac"] == alone->mac;
    EXPECT_EQ(saidAlone, 1u) << watch.transcript();
    for (const json& move : watch.events("moving"))
        EXPECT_EQ(move["mac"], moved->mac) << watch.transcript();
    EXPECT_EQ(setRequestsFor(*alone), 0);
    EXPECT_GT(setRequestsFor(*moved), 0);
    EXPECT_TRUE(lab::holdsAddress(alone->ns, alone->address));
}

const ChoiceCase kChoiceCases[] = {
    {"mac",
     {"--pool", "203.0.113.100-203.0.113.104", "--only-mac", "02-51-56-05"},
     "",
     "--mac 02-51-56-04-00-10",
     "--mac 02-51-56-05-00-10",
     "filtered by --only-mac 02-51-56-05",
     "203.0.113.100",
     "255.255.255.0"},
    // Separators and case do not count in a MAC prefix.
    {"macform",
     {"--pool", "203.0.113.105-203.0.113.109", "--only-mac", "02:51:56:0a"},
     "",
     "--mac 02-51-56-04-00-20",
     "--mac 02-51-56-0A-00-20",
     "filtered by --only-mac",
     "203.0.113.105",
     "255.255.255.0"},
    {"serial",
     {"--pool", "203.0.113.110-203.0.113.114", "--only-serial", "QVB"},
     "",
     "--serial QVA0000030",
     "--serial QVB0000030",
     "filtered by --only-serial QVB",
     "203.0.113.110",
     "255.255.255.0"},
    {"planserial",
     {},
     "serial,ip\nQVP0000041,203.0.113.77\n",
     "--serial QVP0000042",
     "--serial QVP0000041",
     "not in the plan",
     "203.0.113.77",
     "255.255.255.0"},
    {"planmac",
     {},
     "mac,ip,mask,gateway\n02:51:56:04:00:51,203.0.113.78,255.255.255.128,203.0.113.1\n",
     "--mac 02-51-56-04-00-52",
     "--mac 02-51-56-04-00-51",
     "not in the plan",
     "203.0.113.78",
     "255.255.255.128"},
};
INSTANTIATE_TEST_SUITE_P(Filters, WatchChooses, testing::ValuesIn(kChoiceCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Lab: no printers. A signal while a move is in flight: the move is finished and journaled
// before the program ends.
struct SignalCase {
    const char* name;
    int number;
    const char* pool;
};

class WatchStops : public testing::TestWithParam<SignalCase> {};

TEST_P(WatchStops, ASignalDuringAMoveFinishesItAndLeavesNothingHalfDone) {
    const SignalCase& c = GetParam();
    const std::string journal = freshJournal(std::string("signal-") + c.name);
    Watch watch(journal, {"--pool", c.pool});
    const std::optional<json> started = watch.await("started");
    ASSERT_TRUE(started) << watch.transcript();
    const PluggedIn p(std::string("s") + c.name);
    const std::optional<json> moving = watch.await("moving", {{"mac", p->mac}});
    ASSERT_TRUE(moving) << watch.transcript();
    stop(watch, c.number);

    // Between the move and the end: its outcome.
    std::vector<std::string> after;
    bool inFlight = false;
    for (const json& e : watch.events()) {
        if (e == *moving) inFlight = true;
        if (inFlight && e.value("mac", "") == p->mac) after.push_back(e["event"]);
    }
    ASSERT_GE(after.size(), 2u) << watch.transcript();
    EXPECT_TRUE(after[1] == "confirmed" || after[1] == "not_confirmed") << watch.transcript();

    const std::vector<quorvex::JournalRow> entries = entriesOf(journal, p->mac);
    ASSERT_FALSE(entries.empty());
    for (const quorvex::JournalRow& entry : entries) {
        EXPECT_EQ(entry.run, (*started)["run"]);
        EXPECT_NE(entry.outcome, quorvex::JournalOutcome::Sent) << "a move without its outcome";
    }
    if (after[1] == "confirmed") {
        EXPECT_TRUE(lab::holdsAddress(p->ns, (*moving)["to"]));
    }
}

const SignalCase kSignalCases[] = {
    {"int", SIGINT, "203.0.113.100-203.0.113.104"},
    {"term", SIGTERM, "203.0.113.105-203.0.113.109"},
};
INSTANTIATE_TEST_SUITE_P(Signals, WatchStops, testing::ValuesIn(kSignalCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Lab: no printers. An address one run gave stays that printer's in the next run, though the
// printer is gone and the address silent: another printer gets the next one, and the same
// printer back (reset to its factory address) gets its own again.
struct RestartCase {
    const char* name;
    bool sameMac;  ///< the second run's printer has the first one's MAC
    const char* first;
    const char* second;  ///< the address the second run gives
};

class WatchRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(WatchRestart, AnAddressAnEarlierRunGaveStaysThatPrintersOwn) {
    const RestartCase& c = GetParam();
    const std::string journal = freshJournal(std::string("restart-") + c.name);
    const std::vector<std::string> pool{"--pool", std::string(c.first) + "-" + c.second};
    std::string firstRun, firstMac;
    {
        Watch first(journal, pool);
        const std::optional<json> started = first.await("started");
        ASSERT_TRUE(started) << first.transcript();
        firstRun = (*started)["run"];
        PluggedIn a(std::string("r") + c.name);
        firstMac = a->mac;
        ASSERT_TRUE(first.await("confirmed", {{"mac", a->mac}, {"to", c.first}})) << first.transcript();
        stop(first);
        a.unplug();
    }
    // The PC's kernel would still take the address as reachable for half a minute; the next
    // run is to hold it back by the journal alone.
    ASSERT_EQ(std::system("ip neigh flush all"), 0);

    Watch second(journal, pool);
    const std::optional<json> started = second.await("started");
    ASSERT_TRUE(started) << second.transcript();
    EXPECT_NE((*started)["run"], firstRun);
    const std::optional<json> skipped = second.await("address_skipped", {{"address", c.first}});
    ASSERT_TRUE(skipped) << second.transcript();
    EXPECT_EQ((*skipped)["reason"], "given to " + firstMac + " by run " + firstRun);

    const PluggedIn b(std::string("q") + c.name, c.sameMac ? "--mac " + firstMac : "");
    const std::optional<json> confirmed = second.await("confirmed", {{"mac", b->mac}});
    ASSERT_TRUE(confirmed) << second.transcript();
    EXPECT_EQ((*confirmed)["to"], c.sameMac ? c.first : c.second);
    stop(second);
    EXPECT_TRUE(lab::holdsAddress(b->ns, (*confirmed)["to"]));
}

// Two-address pools: the second address is the next one.
const RestartCase kRestartCases[] = {
    {"another", false, "203.0.113.100", "203.0.113.101"},
    {"same", true, "203.0.113.105", "203.0.113.106"},
};
INSTANTIATE_TEST_SUITE_P(Runs, WatchRestart, testing::ValuesIn(kRestartCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Lab: no printers. The switch drops every set request: the printer answers discovery but never
// moves, so each attempt ends unconfirmed, and after the third the watch gives it up.
TEST(WatchGivesUp, APrinterThatNeverMovesIsTriedThreeTimesThenGivenUp) {
    const lab::SetRequestsDropped dropped;
    ASSERT_TRUE(dropped.on());
    const std::string journal = freshJournal("giveup");
    Watch watch(journal, {"--pool", "203.0.113.100-203.0.113.104"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn p("g1");
    const std::optional<json> given = watch.await("given_up", {{"mac", p->mac}}, seconds(120));
    ASSERT_TRUE(given) << watch.transcript();
    EXPECT_EQ((*given)["attempts"], 3);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::optional<json> moving =
            watch.await("moving", {{"mac", p->mac}, {"attempt", attempt}}, seconds(0));
        EXPECT_TRUE(moving) << "attempt " << attempt << "\n" << watch.transcript();
        const std::optional<json> failed =
            watch.await("not_confirmed", {{"mac", p->mac}, {"attempt", attempt}}, seconds(0));
        ASSERT_TRUE(failed) << "attempt " << attempt << "\n" << watch.transcript();
        EXPECT_EQ((*failed)["status"], "no_answer");
        EXPECT_EQ((*failed)["retry"], attempt < 3);
    }
    EXPECT_TRUE(watch.events("confirmed").empty()) << watch.transcript();
    stop(watch);
    EXPECT_TRUE(lab::holdsAddress(p->ns, p->address));
    for (const quorvex::JournalRow& entry : entriesOf(journal, p->mac)) {
        EXPECT_NE(entry.outcome, quorvex::JournalOutcome::Sent);
        EXPECT_NE(entry.outcome, quorvex::JournalOutcome::Confirmed);
    }
}

// Lab: no printers (as for giving up). One round, then the exit status says how it went.
struct OnceCase {
    const char* name;
    bool printer;  ///< one is plugged in before the round
    bool dropped;  ///< the switch drops the set requests
    int status;
    std::size_t confirmed;
};

class WatchOnce : public testing::TestWithParam<OnceCase> {};

TEST_P(WatchOnce, OneRoundEndsWithTheStatusOfItsMoves) {
    const OnceCase& c = GetParam();
    std::optional<lab::SetRequestsDropped> dropped;
    if (c.dropped) {
        ASSERT_TRUE(dropped.emplace().on());
    }
    std::unique_ptr<PluggedIn> p;
    if (c.printer) p = std::make_unique<PluggedIn>(std::string("o") + c.name);
    Watch watch(freshJournal(std::string("once-") + c.name),
                {"--pool", "203.0.113.130-203.0.113.134", "--once"});
    const std::optional<int> status = watch.exitStatus(seconds(60));
    ASSERT_TRUE(status) << "still running after 60 s\n" << watch.transcript();
    EXPECT_EQ(*status, c.status) << watch.transcript();
    EXPECT_EQ(watch.events("confirmed").size(), c.confirmed) << watch.transcript();
    ASSERT_FALSE(watch.events().empty());
    EXPECT_EQ(watch.events().back()["event"], "stopped") << watch.transcript();
    EXPECT_TRUE(watch.events().back()["signal"].is_null()) << watch.transcript();
    if (p) {
        EXPECT_EQ(lab::holdsAddress((*p)->ns, "203.0.113.130"), c.confirmed == 1);
    }
}

const OnceCase kOnceCases[] = {
    {"nothing", false, false, 0, 0},
    {"moved", true, false, 0, 1},
    {"unconfirmed", true, true, 6, 0},
};
INSTANTIATE_TEST_SUITE_P(Rounds, WatchOnce, testing::ValuesIn(kOnceCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
