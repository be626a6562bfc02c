// Pools on a busy LAN: a host that only probes for pool addresses delays the watch but takes
// nothing from it; invented printers are bounded by --max; a --once watch that leaves a printer
// without an address says so (exit 6); empty option values are usage errors; the assignment
// lock refuses what another user could have put at its name; a host answering ARP late is caught
// with a --patience longer than its delay; a /31 adapter discovers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../watch/watch_lab.h"
#include "lab_process.h"

namespace {

using namespace quorvex::watch_lab;
namespace fs = std::filesystem;

/// Runs quorvex-cli with ARGS in this namespace; its exit status and what it printed.
std::pair<int, std::string> cli(const std::string& args) {
    return quorvex::lab::runShell(std::string(QUORVEX_CLI) + " " + args + " 2>&1 </dev/null");
}

// --- lab: --local 0 --foreign 0 --arp-only 0 --------------------------------------------------

// A host probes for every pool address for a while: the watch defers them (said once each),
// never passes one over for good, and the printer gets a pool address once the probing stops.
TEST(BusyLan, AHostProbingEveryPoolAddressDelaysThePrinterButDrainsNothing) {
    const fs::path ready = workFolder() / "prober.ready";
    fs::remove(ready);
    const std::string journal = freshJournal("probed");
    {
        quorvex::lab::Background prober(
            lab::current().value("LAB_PREFIX") + "gw",
            {QUORVEX_LAB_PROBER, "--interface", "eth0", "--probe", "203.0.113.100-203.0.113.107", "--every",
             "150", "--seconds", "25", "--ready-file", ready.string()},
            ready.string());
        ASSERT_TRUE(prober.ready());
        Watch watch(journal, {"--pool", "203.0.113.100-203.0.113.107"});
        ASSERT_TRUE(watch.await("started")) << watch.transcript();
        const PluggedIn p("probed1");
        ASSERT_TRUE(watch.await("address_deferred")) << watch.transcript();
        ASSERT_TRUE(watch.await("waiting", {{"mac", p->mac}})) << watch.transcript();
        const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p->mac}}, seconds(90));
        ASSERT_TRUE(confirmed) << watch.transcript();
        EXPECT_TRUE(lab::holdsAddress(p->ns, (*confirmed)["to"].get<std::string>()));
        EXPECT_TRUE(watch.events("address_skipped").empty()) << watch.transcript();
        std::set<std::string> deferred;
        for (const json& e : watch.events("address_deferred"))
            EXPECT_TRUE(deferred.insert(e["address"].get<std::string>()).second) << "said twice: " << e;
        stop(watch);
    }
}

// Invented printers that answer as many as the filter lets through: a run sends to --max of them
// at most, and says of the others that they wait.
TEST(BusyLan, MaxBoundsThePrintersOneRunSendsTo) {
    std::vector<std::string> forged;
    for (int n = 0; n < 6; ++n)
        forged.push_back("203.0.113." + std::to_string(60 + n) + "=02-51-56-0F-00-0" + std::to_string(n) +
                         ",serial=QVFAKE0" + std::to_string(n) + ",arp");
    const lab::Forgeries forgeries(QUORVEX_LAB_SCRIPT, forged, 200, 60);
    ASSERT_TRUE(forgeries.on());
    Watch watch(freshJournal("max"), {"--pool", "203.0.113.100-203.0.113.130", "--only-mac", "02-51-56",
                                      "--max", "2", "--every", "1"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    ASSERT_TRUE(watch.await("waiting")) << watch.transcript();
    std::this_thread::sleep_for(std::chrono::seconds(8));
    std::set<std::string> sentTo;
    for (const json& moving : watch.events("moving"))
        sentTo.insert(moving["mac"].get<std::string>());
    EXPECT_LE(sentTo.size(), 2u) << watch.transcript();
    const std::vector<json> waiting = watch.events("waiting");
    ASSERT_FALSE(waiting.empty());
    EXPECT_NE(waiting.front()["reason"].get<std::string>().find("--max 2"), std::string::npos)
        << waiting.front();
    stop(watch);
}

// A --once watch whose pool is too small for the printers it finds: exit 6, and the printer left
// without an address is said with its reason.
TEST(BusyLan, OnceExitsSixWhenAPrinterGotNoAddress) {
    const PluggedIn a("short1"), b("short2");
    Watch watch(freshJournal("short"), {"--pool", "203.0.113.140-203.0.113.140", "--once"});
    const std::optional<int> status = watch.exitStatus(seconds(60));
    ASSERT_TRUE(status) << watch.transcript();
    EXPECT_EQ(*status, 6) << watch.transcript();
    const std::vector<json> waiting = watch.events("waiting");
    ASSERT_EQ(waiting.size(), 1u) << watch.transcript();
    EXPECT_EQ(waiting[0]["reason"], "pool used up");
}

// An empty filter or value is a usage error naming the option, before anything is sent.
TEST(BusyLan, AnEmptyOptionValueIsAUsageErrorNamingIt) {
    const PluggedIn p("empty1");
    const char* const cases[][2] = {
        {"watch --pool 203.0.113.150-203.0.113.151 --once --only-mac ''", "--only-mac"},
        {"watch --pool 203.0.113.150-203.0.113.151 --once --only-serial ''", "--only-serial"},
        {"history --run ''", "--run"},
        {"history --since ''", "--since"},
        {"discover --interface ''", "--interface"},
    };
    for (const auto& [args, option] : cases) {
        SCOPED_TRACE(args);
        const auto [status, output] = cli("--journal " + freshJournal("empty") + " " + args);
        EXPECT_EQ(status, 2) << output;
        EXPECT_NE(output.find(option), std::string::npos) << output;
    }
    EXPECT_EQ(setRequestsFor(*p), 0);
}

/// The assignment lock's file for root in this namespace.
std::string lockFile() {
    struct stat net {};
    stat("/proc/self/ns/net", &net);
    return "/run/quorvex/quorvex-assign-net" + std::to_string(net.st_ino) + ".lock";
}

// What another user could put at the lock's old place changes nothing; at its place now, a
// folder, a FIFO or a file of another user is refused, naming the file; a held lock names its
// holder.
TEST(BusyLan, TheAssignmentLockCannotBeTakenAwayByAnotherUser) {
    const PluggedIn p("locked1");
    const std::string assign = "assign " + p->mac + " 203.0.113.160 --no-journal";
    struct stat net {};
    stat("/proc/self/ns/net", &net);
    const std::string oldPlace = "/run/lock/quorvex-assign-net" + std::to_string(net.st_ino) + ".lock";
    fs::remove_all(oldPlace);
    ASSERT_EQ(mkfifo(oldPlace.c_str(), 0666), 0);
    const auto [freeStatus, freeOutput] = cli(assign);
    EXPECT_EQ(freeStatus, 0) << freeOutput;
    fs::remove(oldPlace);

    const std::string place = lockFile();
    struct Case {
        const char* name;
        std::function<bool()> plant;
        const char* said;
    };
    const Case cases[] = {
        {"folder", [&] { return mkdir(place.c_str(), 0777) == 0; }, "is not a regular file"},
        {"fifo", [&] { return mkfifo(place.c_str(), 0666) == 0; }, "is not a regular file"},
        {"other user",
         [&] {
             const int fd = open(place.c_str(), O_CREAT | O_WRONLY, 0644);
             return fd >= 0 && fchown(fd, 65534, 65534) == 0 && close(fd) == 0;
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(place);
        ASSERT_TRUE(c.plant());
        const auto [status, output] = cli(assign);
        EXPECT_EQ(status, 5) << output;
        EXPECT_NE(output.find(place), std::string::npos) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        fs::remove_all(place);
    }

    const int held = open(place.c_str(), O_CREAT | O_RDONLY, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const auto [busyStatus, busyOutput] = cli(assign);
    close(held);
    EXPECT_EQ(busyStatus, 5) << busyOutput;
    EXPECT_NE(busyOutput.find("process " + std::to_string(getpid()) + " holds " + place), std::string::npos)
        << busyOutput;
}

// An adapter with a /31 (RFC 3021, point to point, no broadcast address): discovery runs on it,
// and an assignment is refused up front with the reason, never a bind error.
TEST(BusyLan, ASlash31AdapterDiscoversAndRefusesAssignmentsWithTheReason) {
    ASSERT_EQ(quorvex::lab::runShell("ip addr add 198.18.0.0/31 dev eth0 2>&1").first, 0);
    const auto [found, discovered] = cli("--address 198.18.0.0 discover");
    const auto [refused, said] = cli("--address 198.18.0.0 --no-journal assign 02-51-56-00-00-01 198.18.0.1");
    quorvex::lab::runShell("ip addr del 198.18.0.0/31 dev eth0 2>&1");
    EXPECT_EQ(found, 0) << discovered;
    EXPECT_EQ(discovered.find("could not bind"), std::string::npos) << discovered;
    EXPECT_EQ(refused, 3) << said;
    EXPECT_EQ(said.find("could not bind"), std::string::npos) << said;
}

// --- lab: --local 1 --late-arp 203.0.113.100=3000 ----------------------------------------------

// A host that holds 203.0.113.100 and answers ARP 3 s late is past the default patience, and
// caught by the conflict probe with --patience 4: nothing is sent.
TEST(LateHolder, AHostAnswering3sLateIsCaughtAtPatience4) {
    const Printer& p1 = lab::printerNamed("p1");
    const auto [status, output] = cli("--patience 4 assign " + p1.mac + " 203.0.113.100 --no-journal");
    EXPECT_EQ(status, 4) << output;
    EXPECT_NE(output.find("203.0.113.100 is held by a live host"), std::string::npos) << output;
    EXPECT_TRUE(lab::holdsAddress(p1.ns, p1.address));
    for (const char* bad : {"0.1", "11", "x"}) {
        const auto [refused, said] =
            cli(std::string("--patience ") + bad + " assign " + p1.mac + " 203.0.113.100 --no-journal");
        EXPECT_EQ(refused, 2) << said;
    }
}

}  // namespace
