// quorvex-cli end to end: the program itself, run in the lab's PC namespace against the printer
// simulator. Each suite runs in a lab shaped for it (see CMakeLists.txt); its tests use disjoint
// printers and targets, so their order does not matter.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "cli_run.h"
#include "lab_state.h"
#include "quorvex/journal.h"

extern char** environ;

namespace {

using nlohmann::json;
namespace lab = quorvex::lab;
using quorvex::lab::Printer;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Cli = quorvex::cli::testing::CliRun;

/// Runs quorvex-cli with `input` on standard input; the streams are files, never a terminal.
Cli cli(const std::vector<std::string>& args, const std::string& input = "") {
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

json parsed(const Cli& run) {
    try {
        return json::parse(run.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out;
        return json::object();
    }
}

/// Set-address requests the printers received (they arrive from the assignment port).
int assignRequestsSeen() {
    int n = 0;
    for (const Printer& p : lab::current().printers)
        for (const std::string& line : quorvex::lab::logLines(p))
            n += line.starts_with("rx ") && line.find(":9110 ") != std::string::npos;
    return n;
}

/// Whether the printer's namespace holds `address` now (independent of the program's discovery).
bool holds(const Printer& p, const std::string& address) {
    return lab::holdsAddress(p.ns, address);
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string colons(std::string mac) {
    for (char& c : mac)
        if (c == '-') c = ':';
    return mac;
}

/// A UDP socket that holds one of the PC's fixed local ports, as a second run of the tool would.
class PortHolder {
  public:
    explicit PortHolder(std::uint16_t port) : m_socket(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, lab::current().value("LAB_PC_ADDRESS").c_str(), &address.sin_addr);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PortHolder() { close(m_socket); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool bound() const { return m_bound; }

  private:
    int m_socket;
    bool m_bound = false;
};

// Lab: 5 local, 2 foreign printers, 2 ARP-only hosts.
TEST(CliSurvey, DiscoverListsEveryPrinterOfTheLabInEachForm) {
    std::set<std::string> expected;
    for (const Printer& p : lab::current().printers)
        expected.insert(p.serial + " " + p.mac + " " + p.address);

    const Cli table = cli({"discover"});
    ASSERT_EQ(table.code, 0) << table.err;
    std::istringstream lines(table.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "SERIAL      MAC                ADDRESS");
    std::set<std::string> rows;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string serial, mac, address;
        fields >> serial >> mac >> address;
        rows.insert(serial + " " + mac + " " + address);
    }
    EXPECT_EQ(rows, expected);

    const Cli asJson = cli({"discover", "--json"});
    ASSERT_EQ(asJson.code, 0);
    const json body = parsed(asJson);
    std::set<std::string> fromJson;
    for (const json& p : body["printers"])
        fromJson.insert(p["serial"].get<std::string>() + " " + p["mac"].get<std::string>() + " " +
                        p["address"].get<std::string>());
    EXPECT_EQ(fromJson, expected);
    EXPECT_EQ(body["local"]["address"], lab::current().value("LAB_PC_ADDRESS"));

    const Cli csv = cli({"discover", "--csv"});
    ASSERT_EQ(csv.code, 0);
    std::istringstream csvLines(csv.out);
    std::getline(csvLines, line);
    EXPECT_EQ(line, "serial,mac,address");
    std::set<std::string> fromCsv;
    while (std::getline(csvLines, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        fromCsv.insert(line);
    }
    EXPECT_EQ(fromCsv, expected);
}

TEST(CliSurvey, FreeListsExactlyTheSilentAddressesAndNoProgressOffATerminal) {
    const Cli plain = cli({"free"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const std::set<std::string> silent = lab::listWords(lab::current().value("LAB_SILENT"));
    // Only the one note that names what was scanned; no progress.
    EXPECT_EQ(plain.err, "quorvex-cli: note: scanned " + lab::current().value("LAB_SCANNED") +
                             ", 254 hosts: " + std::to_string(silent.size()) + " free\n");
    EXPECT_EQ(lab::listWords(plain.out), silent);

    const Cli asJson = cli({"free", "--json"});
    ASSERT_EQ(asJson.code, 0);
    const json body = parsed(asJson);
    std::set<std::string> fromJson;
    for (const json& address : body["free"])
        fromJson.insert(address.get<std::string>());
    EXPECT_EQ(fromJson, lab::listWords(lab::current().value("LAB_SILENT")));
}

TEST(CliSurvey, ABusyLocalPortIsNamedInWords) {
    {
        PortHolder discovery(9100);
        ASSERT_TRUE(discovery.bound());
        const Cli run = cli({"discover"});
        EXPECT_EQ(run.code, 5);
        EXPECT_EQ(run.err, "quorvex-cli: could not bind local port 9100: another discovery is running\n");
    }
    PortHolder assignment(9110);
    ASSERT_TRUE(assignment.bound());
    const Cli run = cli({"assign", lab::printerNamed("p5").mac, "203.0.113.95"});
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(run.err, "quorvex-cli: could not bind local port 9110: another assignment is running\n");
    EXPECT_TRUE(holds(lab::printerNamed("p5"), lab::printerNamed("p5").address));
}

TEST(CliSurvey, AnUnknownInterfaceIsANetworkFailureInWords) {
    const Cli run = cli({"--interface", "nosuch0", "discover"});
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(run.err, "quorvex-cli: this PC has no usable IPv4 address (asked for interface nosuch0)\n");
}

// Lab: 3 local, 1 foreign printer, 1 ARP-only host.
TEST(CliAssign, MovesALocalPrinterGivenInAnyMacFormAndConfirms) {
    const Printer& p1 = lab::printerNamed("p1");
    const Cli run = cli({"assign", lower(colons(p1.mac)), "203.0.113.60"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, p1.mac + " -> 203.0.113.60 (mask 255.255.255.0, gateway 203.0.113.1)\n" +
                           "reply: " + p1.mac + " ADDRESS SET 203.0.113.60\n" +
                           "confirmed: the printer answers from 203.0.113.60\n");
    EXPECT_TRUE(holds(p1, "203.0.113.60"));
}

TEST(CliAssign, MovesAForeignPrinterWithTheGivenMaskAndGatewayAsJson) {
    const Printer& f1 = lab::printerNamed("f1");
    const Cli run = cli({"assign", f1.mac, "198.51.100.70", "--mask", "255.255.255.128", "--gateway",
                         "198.51.100.1", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    const json result = parsed(run)["results"][0];
    EXPECT_EQ(result["status"], "confirmed");
    EXPECT_EQ(result["mac"], f1.mac);
    EXPECT_EQ(result["mask"], "255.255.255.128");
    EXPECT_EQ(result["gateway"], "198.51.100.1");
    EXPECT_EQ(result["reply"], f1.mac + " ADDRESS SET 198.51.100.70");
    EXPECT_TRUE(holds(f1, "198.51.100.70"));
}

TEST(CliAssign, RefusesTargetsThatAreHeldAndSendsNothing) {
    const Printer& p2 = lab::printerNamed("p2");
    const int before = assignRequestsSeen();
    const std::string arpHost = *lab::listWords(lab::current().value("LAB_ARP_ONLY")).begin();

    const Cli live = cli({"assign", p2.mac, arpHost});
    EXPECT_EQ(live.code, 4);
    EXPECT_TRUE(live.err.starts_with("quorvex-cli: " + arpHost + " is held by a live host (")) << live.err;

    const Printer& p3 = lab::printerNamed("p3");
    const Cli other = cli({"assign", p2.mac, p3.address});
    EXPECT_EQ(other.code, 4);
    EXPECT_EQ(other.err,
              "quorvex-cli: " + p3.address + " is held by printer " + p3.serial + " (" + p3.mac + ")\n");

    // The address check refuses the PC's gateway before any ARP is asked.
    const std::string gatewayAddress = lab::current().value("LAB_GATEWAY");
    const Cli gateway = cli({"assign", p2.mac, gatewayAddress, "--json"});
    EXPECT_EQ(gateway.code, 3);
    EXPECT_EQ(gateway.err, "quorvex-cli: " + gatewayAddress + " is the PC's gateway\n");
    EXPECT_EQ(parsed(gateway)["sent"], false);

    const Cli bad = cli({"assign", "02-51-56-00-00", "203.0.113.61"});
    EXPECT_EQ(bad.code, 3);
    EXPECT_EQ(bad.errLines().size(), 1u);

    EXPECT_EQ(assignRequestsSeen(), before);
    EXPECT_TRUE(holds(p2, p2.address));
}

// Lab: 4 local printers (p4 silent), 1 foreign, 1 ARP-only host.
TEST(CliBatch, InvalidLinesAreReportedWithTheirNumbersAndNothingIsSent) {
    const int before = assignRequestsSeen();
    const std::string csv = "mac,ip,mask,gateway\n" + lab::printerNamed("p1").mac + ",203.0.113.70\n" +
                            "02-51-56-00-00-zz,203.0.113.71\n" + lab::printerNamed("p2").mac +
                            ",203.0.113.70\n" + lower(colons(lab::printerNamed("p1").mac)) +
                            ",203.0.113.72\n" + lab::printerNamed("p3").mac + ",203.0.113.256\n" +
                            lab::printerNamed("f1").mac + ",198.51.100.70,255.255.255.0\n";
    const Cli run = cli({"batch", "-"}, csv);
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.errLines(),
              (std::vector<std::string>{
                  "quorvex-cli: line 3: bad MAC address \"02-51-56-00-00-zz\" (six hexadecimal pairs joined "
                  "by - or :)",
                  "quorvex-cli: line 4: address 203.0.113.70 repeats line 2",
                  "quorvex-cli: line 5: MAC " + lab::printerNamed("p1").mac + " repeats line 2",
                  "quorvex-cli: line 6: bad address \"203.0.113.256\"",
              }));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(assignRequestsSeen(), before);
}

TEST(CliBatch, ATargetALiveHostHoldsRefusesTheWholeBatch) {
    const int before = assignRequestsSeen();
    const std::string arpHost = *lab::listWords(lab::current().value("LAB_ARP_ONLY")).begin();
    const Cli run = cli({"batch", "-", "--json"}, lab::printerNamed("p1").mac + ",203.0.113.73\n" +
                                                      lab::printerNamed("p2").mac + "," + arpHost + "\n");
    EXPECT_EQ(run.code, 4);
    EXPECT_TRUE(run.err.starts_with("quorvex-cli: line 2: " + arpHost + " is held by a live host ("))
        << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["sent"], false);
    EXPECT_EQ(body["errors"][0]["line"], 2);
    EXPECT_EQ(assignRequestsSeen(), before);
    EXPECT_TRUE(holds(lab::printerNamed("p1"), lab::printerNamed("p1").address));
}

TEST(CliBatch, AssignsEveryLineFromAFileAndGivesEachItsStatus) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qvx-cli-batch.csv";
    std::ofstream(file) << "mac,ip,mask,gateway\r\n"
                        << lab::printerNamed("p1").mac << ",203.0.113.80\r\n"
                        << lower(lab::printerNamed("p2").mac) << ",203.0.113.81,,\r\n"
                        << lab::printerNamed("f1").mac << ",198.51.100.80,255.255.255.0,198.51.100.1\r\n"
                        << lab::printerNamed("p4").mac << ",203.0.113.83\r\n";
    const Cli run = cli({"batch", file.string(), "--json"});
    EXPECT_EQ(run.code, 6) << run.err;  // p4 is silent
    const json body = parsed(run);
    EXPECT_EQ(body["confirmed"], 3);
    EXPECT_EQ(body["total"], 4);
    std::vector<std::string> statuses;
    for (const json& row : body["results"])
        statuses.push_back(std::to_string(row["line"].get<int>()) + " " + row["status"].get<std::string>());
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"2 confirmed", "3 confirmed", "4 confirmed", "5 no_answer"}));
    EXPECT_EQ(body["results"][1]["mac"], lab::printerNamed("p2").mac);  // the printer's own form
    EXPECT_EQ(body["results"][2]["gateway"], "198.51.100.1");
    EXPECT_TRUE(holds(lab::printerNamed("p1"), "203.0.113.80"));
    EXPECT_TRUE(holds(lab::printerNamed("f1"), "198.51.100.80"));
    EXPECT_TRUE(holds(lab::printerNamed("p4"), lab::printerNamed("p4").address));
    std::filesystem::remove(file);
}

// Lab: 4 local, 2 foreign printers, 2 ARP-only hosts.
TEST(CliOneKey, WithoutYesShowsThePlanAndSendsNothing) {
    const Cli run = cli({"onekey", "--json"});
    EXPECT_EQ(run.code, 7);
    EXPECT_EQ(run.err,
              "quorvex-cli: plan not applied: standard input is not a terminal; pass --yes to assign\n");
    const json body = parsed(run);
    EXPECT_EQ(body["applied"], false);
    EXPECT_EQ(body["plan"].size(), lab::current().printers.size());
    EXPECT_EQ(assignRequestsSeen(), 0);
    for (const Printer& p : lab::current().printers)
        EXPECT_TRUE(holds(p, p.address)) << p.name;
}

TEST(CliOneKey, WithYesGivesEveryPrinterItsFreeAddress) {
    const Cli run = cli({"onekey", "--yes", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json body = parsed(run);
    const std::set<std::string> silent = lab::listWords(lab::current().value("LAB_SILENT"));
    std::set<std::string> given;
    ASSERT_EQ(body["plan"].size(), lab::current().printers.size());
    ASSERT_EQ(body["results"].size(), lab::current().printers.size());
    for (std::size_t i = 0; i < body["plan"].size(); ++i) {
        const json& move = body["plan"][i];
        EXPECT_TRUE(silent.count(move["new_address"])) << move;
        given.insert(move["new_address"]);
        EXPECT_EQ(body["results"][i]["address"], move["new_address"]);
        EXPECT_EQ(body["results"][i]["status"], "confirmed");
    }
    EXPECT_EQ(given.size(), lab::current().printers.size());
    EXPECT_TRUE(body["unassigned"].empty());

    // A discovery of its own shows every printer at its new address.
    const json again = parsed(cli({"discover", "--json"}));
    std::map<std::string, std::string> now;
    for (const json& p : again["printers"])
        now[p["mac"]] = p["address"];
    for (const json& move : body["plan"])
        EXPECT_EQ(now[move["mac"]], move["new_address"]);
}

// Lab: more printers than free addresses.
TEST(CliOneKeyCrowded, PrintersLeftWithoutAFreeAddressAreListedAndKeepTheirs) {
    const std::size_t freeCount = lab::listWords(lab::current().value("LAB_SILENT")).size();
    ASSERT_LT(freeCount, lab::current().printers.size());
    const Cli run = cli({"onekey", "--yes", "--json"});
    EXPECT_EQ(run.code, 6) << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["plan"].size(), freeCount);
    EXPECT_EQ(body["unassigned"].size(), lab::current().printers.size() - freeCount);
    for (const json& left : body["unassigned"]) {
        EXPECT_EQ(left["reason"], "no free address left");
        const Printer* p = nullptr;
        for (const Printer& candidate : lab::current().printers)
            if (candidate.mac == left["mac"]) p = &candidate;
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(holds(*p, p->address)) << p->name;
    }
    EXPECT_EQ(body["confirmed"], freeCount);
}

// Lab: 36 local printers, 1 foreign, 2 ARP-only hosts, a host at 203.0.113.100 that answers ARP
// 1.2 s late. Each test uses printers and targets of its own.

using lab::inSwitch;

using lab::SetRequestsDropped;

/// A host that answers discovery as `printer` from `from`, while it lives.
/// With `arp` it answers ARP for `from` as the printer too, in frames from its own Ethernet source.
struct Forger : lab::Forgeries {
    Forger(const std::string& from, const Printer& printer, bool arp = false)
        : lab::Forgeries(QUORVEX_LAB_SCRIPT,
                         {from + "=" + printer.mac + ",serial=" + printer.serial + (arp ? ",arp" : "")}) {}
};

/// tcpdump of the ARP frames on the PC's switch port, while it lives (the lab's teardown ends it
/// too, should a test fail before).
class ArpCapture {
  public:
    ArpCapture() {
        const std::string command = "sh -c 'echo $$ >" + m_pid.string() +
                                    "; exec tcpdump -l -n -i v-pc arp' >" + m_capture.string() + " 2>" +
                                    m_log.string() + " &";
        std::filesystem::remove(m_log);
        m_on = inSwitch(command) == 0;
        for (int i = 0; m_on && i < 100 && readFile(m_log).find("listening") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ArpCapture() { stop(); }
    ArpCapture(const ArpCapture&) = delete;
    ArpCapture& operator=(const ArpCapture&) = delete;
    bool on() const { return m_on; }

    /// Ends the capture and returns what it saw.
    std::string stop() {
        if (m_on) {
            lab::waitUntilCaptured(m_capture.string(), std::chrono::seconds(1));
            const pid_t pid = std::atoi(readFile(m_pid).c_str());
            if (pid > 0) kill(pid, SIGINT);
            for (int i = 0; pid > 0 && i < 40 && kill(pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_on = false;
        }
        return readFile(m_capture);
    }

  private:
    const std::filesystem::path m_folder = std::filesystem::temp_directory_path();
    const std::filesystem::path m_pid = m_folder / "qvx-cli-capture.pid";
    const std::filesystem::path m_capture = m_folder / "qvx-cli-capture.txt";
    const std::filesystem::path m_log = m_folder / "qvx-cli-capture.err";
    bool m_on = false;
};

TEST(CliSafety, AForgedAnswerDoesNotMoveAPrinterOntoAHeldAddress) {
    const Printer& p1 = lab::printerNamed("p1");
    const std::string arpHost = *lab::listWords(lab::current().value("LAB_ARP_ONLY")).begin();
    const Forger forger(arpHost, p1);
    ASSERT_TRUE(forger.on());
    const int before = assignRequestsSeen();
    const Cli run = cli({"assign", p1.mac, arpHost});
    EXPECT_EQ(run.code, 4) << run.out;
    ASSERT_FALSE(run.errLines().empty());
    EXPECT_TRUE(run.errLines().back().starts_with("quorvex-cli: " + arpHost + " is held by a live host ("))
        << run.err;
    // Which of the two answers comes first is up to the LAN: the warning names both, either way.
    const std::string sharing = run.errLines().front();
    EXPECT_TRUE(sharing.starts_with("quorvex-cli: warning: " + p1.mac + " answers from ")) << run.err;
    EXPECT_NE(sharing.find(p1.address), std::string::npos) << run.err;
    EXPECT_NE(sharing.find(arpHost), std::string::npos) << run.err;
    EXPECT_EQ(assignRequestsSeen(), before);
    EXPECT_TRUE(holds(p1, p1.address));
}

TEST(CliSafety, AForgedAnswerDoesNotConfirmAPrinterThatDidNotMove) {
    const Printer& p2 = lab::printerNamed("p2");
    const std::string target = "203.0.113.71";
    const Forger forger(target, p2);
    ASSERT_TRUE(forger.on());
    const SetRequestsDropped dropped;
    ASSERT_TRUE(dropped.on());
    const Cli run = cli({"assign", p2.mac, target, "--json"});
    EXPECT_EQ(run.code, 6) << run.err;
    const json result = parsed(run)["results"][0];
    EXPECT_NE(result["status"], "confirmed");
    EXPECT_EQ(result["seen"], "an answer from " + target + " claims " + p2.mac + ", but no ARP answer for " +
                                  target + " came from " + p2.mac);
    EXPECT_TRUE(holds(p2, p2.address));
    EXPECT_FALSE(holds(p2, target));
}

// ARP answers that claim the printer's hardware address from another Ethernet source are no
// host's own word: the check refuses the address, and a forced move is not confirmed by them.
TEST(CliSafety, ForgedArpFromAnotherEthernetSourceIsSuspiciousNotTheAnswer) {
    const Printer& p5 = lab::printerNamed("p5");
    const std::string target = "203.0.113.72";
    const Forger forger(target, p5, true);
    ASSERT_TRUE(forger.on());
    const SetRequestsDropped dropped;
    ASSERT_TRUE(dropped.on());

    const Cli checked = cli({"assign", p5.mac, target});
    EXPECT_EQ(checked.code, 4) << checked.out << checked.err;
    EXPECT_NE(checked.err.find("ARP frame"), std::string::npos) << checked.err;
    EXPECT_NE(checked.err.find("suspicious"), std::string::npos) << checked.err;

    const Cli forced = cli({"assign", p5.mac, target, "--force", "--json"});
    EXPECT_EQ(forced.code, 6) << forced.err;
    const json result = parsed(forced)["results"][0];
    EXPECT_NE(result["status"], "confirmed");
    ASSERT_TRUE(result["seen"].is_string()) << forced.out;
    EXPECT_NE(result["seen"].get<std::string>().find("came from another Ethernet source than the sender"),
              std::string::npos)
        << result["seen"];
    EXPECT_NE(result["seen"].get<std::string>().find(p5.mac), std::string::npos) << result["seen"];
    EXPECT_TRUE(holds(p5, p5.address));
    EXPECT_FALSE(holds(p5, target));
}

TEST(CliSafety, APrinterGivenTheAddressItHoldsIsNoConflict) {
    const Printer& p3 = lab::printerNamed("p3");
    const Cli run = cli({"assign", p3.mac, p3.address});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.outLines().back(), "confirmed: the printer answers from " + p3.address);
}

TEST(CliSafety, AHostThatAnswersLateIsAConflict) {
    const Printer& p4 = lab::printerNamed("p4");
    const Cli run = cli({"assign", p4.mac, "203.0.113.100"});
    EXPECT_EQ(run.code, 4) << run.out;
    EXPECT_TRUE(run.err.starts_with("quorvex-cli: 203.0.113.100 is held by a live host (02-4C-00-00-71-64)"))
        << run.err;
    EXPECT_TRUE(holds(p4, p4.address));
}

/// The addresses the PC's ARP probes (sender 0.0.0.0) ask for, in the order they left.
std::vector<std::string> probedAddresses(const std::string& capture) {
    std::vector<std::string> out;
    std::istringstream lines(capture);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t who = line.find("who-has ");
        if (who == std::string::npos || line.find("tell 0.0.0.0") == std::string::npos) continue;
        std::istringstream rest(line.substr(who + 8));
        std::string address;
        rest >> address;
        out.push_back(address);
    }
    return out;
}

TEST(CliSafety, A32LineBatchIsCheckedInOneRoundAndConfirmed) {
    ArpCapture capture;
    ASSERT_TRUE(capture.on());

    std::string csv = "mac,ip\n";
    std::set<std::string> targets;
    for (int i = 0; i < 32; ++i) {
        const std::string target = "203.0.113." + std::to_string(150 + i);
        csv += lab::printerNamed("p" + std::to_string(5 + i)).mac + "," + target + "\n";
        targets.insert(target);
    }
    const Cli run = cli({"batch", "-", "--json"}, csv);
    const std::string seen = capture.stop();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(parsed(run)["confirmed"], 32);

    // One round: every target's first probe leaves before any target's second.
    const std::vector<std::string> probed = probedAddresses(seen);
    ASSERT_GE(probed.size(), 32u) << seen;
    EXPECT_EQ(std::set<std::string>(probed.begin(), probed.begin() + 32), targets);
    std::map<std::string, int> perTarget;
    for (const std::string& address : probed)
        ++perTarget[address];
    for (const std::string& target : targets)
        EXPECT_EQ(perTarget[target], perTarget[*targets.begin()]) << target;
}

// Lab: 3 local printers, 1 ARP-only host. While a test runs the gateway answers no ARP, so a
// free-address scan finds its address free: only the address check keeps it back.
class GatewayArpOff {
  public:
    GatewayArpOff() { m_on = inGateway("ip link set dev eth0 arp off") == 0; }
    ~GatewayArpOff() { inGateway("ip link set dev eth0 arp on"); }
    GatewayArpOff(const GatewayArpOff&) = delete;
    GatewayArpOff& operator=(const GatewayArpOff&) = delete;
    bool on() const { return m_on; }

  private:
    static int inGateway(const std::string& command) {
        return std::system(("ip netns exec " + lab::current().value("LAB_PREFIX") + "gw " + command).c_str());
    }
    bool m_on = false;
};

TEST(CliGateway, AGatewayThatAnswersNoArpIsNeverHandedOut) {
    const GatewayArpOff off;
    ASSERT_TRUE(off.on());
    const std::string gateway = lab::current().value("LAB_GATEWAY");
    const bool scanFindsItFree = lab::listWords(cli({"free"}).out).count(gateway) > 0;

    const int before = assignRequestsSeen();
    const Cli assign = cli({"assign", lab::printerNamed("p1").mac, gateway});
    EXPECT_EQ(assign.code, 3);
    EXPECT_EQ(assign.err, "quorvex-cli: " + gateway + " is the PC's gateway\n");
    EXPECT_EQ(assignRequestsSeen(), before);

    const Cli onekey = cli({"onekey", "--yes", "--json"});
    EXPECT_EQ(onekey.code, 0) << onekey.err;
    const json body = parsed(onekey);
    ASSERT_EQ(body["plan"].size(), lab::current().printers.size());
    for (const json& move : body["plan"]) {
        EXPECT_NE(move["new_address"], gateway);
        EXPECT_EQ(move["gateway"], gateway);
    }
    EXPECT_EQ(body["confirmed"], lab::current().printers.size());
    bool passedOver = false;
    for (const json& skipped : body["skipped"])
        passedOver |= skipped["address"] == gateway && skipped["reason"] == gateway + " is the PC's gateway";
    EXPECT_EQ(passedOver, scanFindsItFree) << body["skipped"];
    for (const Printer& p : lab::current().printers)
        EXPECT_FALSE(holds(p, gateway)) << p.name;
}

// Lab: 200 local printers. One batch moves every one to the other segment: the set requests are
// paced, so none is lost to a burst, and each printer confirms.
TEST(CliLargeBatch, TwoHundredLinesEndWithEveryPrinterConfirmed) {
    std::string csv = "mac,ip,mask,gateway\n";
    std::map<std::string, std::string> targets;
    int n = 0;
    for (const Printer& p : lab::current().printers) {
        const std::string target = "198.51.100." + std::to_string(20 + n++);
        csv += p.mac + "," + target + ",255.255.255.0,198.51.100.1\n";
        targets[p.name] = target;
    }
    ASSERT_EQ(n, 200);
    const Cli run = cli({"batch", "-", "--json"}, csv);
    EXPECT_EQ(run.code, 0) << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["confirmed"], 200);
    for (const Printer& p : lab::current().printers)
        EXPECT_TRUE(holds(p, targets[p.name])) << p.name;
}

/// The journal rows of `path` whose outcome is `outcome`.
std::vector<quorvex::JournalRow> rowsWith(const std::string& path, quorvex::JournalOutcome outcome) {
    std::vector<quorvex::JournalRow> rows;
    for (const quorvex::JournalRow& row : quorvex::readJournal(path).rows)
        if (row.outcome == outcome) rows.push_back(row);
    return rows;
}

// Lab: 3 local printers. A command killed after its requests left and before it learnt their
// outcome leaves the journal a "sent" row for each of them.
TEST(CliJournal, AKilledCommandLeavesASentRowForEveryRequestThatLeft) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-journal-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string journal = folder / "killed.csv";
    const std::string input = folder / "plan.csv";
    const Printer& p1 = lab::printerNamed("p1");
    const Printer& p2 = lab::printerNamed("p2");
    std::ofstream(input) << p1.mac << ",203.0.113.81\n" << p2.mac << ",203.0.113.82\n";

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{QUORVEX_CLI, "--journal", journal, "batch", input};
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUORVEX_CLI, &files, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // Killed as soon as both rows are there: the confirmation takes a discovery window at least.
    for (int wait = 0; wait < 2000 && rowsWith(journal, quorvex::JournalOutcome::Sent).size() < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the command ended before it was killed";

    const std::vector<quorvex::JournalRow> sent = rowsWith(journal, quorvex::JournalOutcome::Sent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].mac, p1.mac);
    EXPECT_EQ(sent[0].oldAddress, p1.address);
    EXPECT_EQ(sent[0].newAddress, "203.0.113.81");
    EXPECT_EQ(sent[1].mac, p2.mac);
    EXPECT_EQ(quorvex::readJournal(journal).skipped, 0u);
    // The requests did leave: the printers moved although no outcome was written.
    for (int wait = 0; wait < 100 && !holds(p1, "203.0.113.81"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(holds(p1, "203.0.113.81"));

    // Undone from the journal alone: the killed run's printers go back.
    const Cli undo = cli({"--journal", journal, "undo", sent[0].run});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_TRUE(holds(p1, p1.address));
    EXPECT_TRUE(holds(p2, p2.address));
    std::filesystem::remove_all(folder);
}

// Lab: 3 local printers. A batch, then its undo: every printer is back where it was, and the
// undo is a run of its own in the journal, confirmed.
TEST(CliJournal, UndoOfABatchRestoresEveryPrinterAndJournalsIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-journal-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string journal = folder / "undo.csv";
    std::string csv = "serial,ip\n";
    int n = 0;
    for (const Printer& p : lab::current().printers)
        csv += p.serial + ",203.0.113." + std::to_string(90 + n++) + "\n";
    const Cli batch = cli({"--journal", journal, "batch", "-", "--json"}, csv);
    ASSERT_EQ(batch.code, 0) << batch.err;
    const std::string run = parsed(batch)["run"];
    n = 0;
    for (const Printer& p : lab::current().printers)
        EXPECT_TRUE(holds(p, "203.0.113." + std::to_string(90 + n++))) << p.name;

    // The confirmations just asked ARP for the old addresses, and the kernel keeps them reachable
    // for half a minute, which the conflict check takes as held: an undo minutes later meets
    // none of that, so the cache goes as time would clear it.
    ASSERT_EQ(std::system("ip neigh flush all"), 0);
    const Cli undo = cli({"--journal", journal, "undo", "--last", "--json"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    EXPECT_EQ(parsed(undo)["confirmed"], lab::current().printers.size());
    n = 0;
    for (const Printer& p : lab::current().printers) {
        EXPECT_TRUE(holds(p, p.address)) << p.name;
        EXPECT_FALSE(holds(p, "203.0.113." + std::to_string(90 + n++))) << p.name;
    }
    std::size_t undone = 0;
    for (const quorvex::JournalRow& row : rowsWith(journal, quorvex::JournalOutcome::Confirmed)) {
        if (row.run == run) continue;
        EXPECT_EQ(row.command, "undo");
        ++undone;
    }
    EXPECT_EQ(undone, lab::current().printers.size());

    const Cli history = cli({"--journal", journal, "history", "--run", run});
    EXPECT_EQ(history.outLines().size(), 1 + lab::current().printers.size()) << history.out;
    std::filesystem::remove_all(folder);
}

}  // namespace
