// Discovery and assignment end to end: the exported class, run in the lab's PC namespace,
// against the printer simulator. Each suite runs in a lab shaped for it (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "QuorvexDLL.h"
#include "lab_state.h"

namespace {

using quorvex::lab::Printer;
using quorvex::lab::State;

const State& lab() {
    return quorvex::lab::current();
}
const Printer& printer(const std::string& name) {
    return quorvex::lab::printerNamed(name);
}

std::string recordText(const std::string& mac, const std::string& serial, const std::string& address) {
    return mac + "\n" + serial + "\n" + address;
}

struct Discovery {
    int result = 0;
    int count = 0;
    std::vector<std::string> records;  ///< the texts of the filled slots
    char slots[PRINTER_SLOTS][PRINTER_RECORD_SIZE] = {};
};

Discovery discover(int count = PRINTER_SLOTS) {
    Discovery d;
    d.count = count;
    CQuorvexDLL dll;
    d.result = dll.fnGetPrinterInfo(d.slots, &d.count);
    for (int i = 0; i < d.count && i < PRINTER_SLOTS; ++i)
        d.records.emplace_back(d.slots[i]);
    return d;
}

/// How many times the printer's log shows it received exactly `hex` on local port `port`.
int received(const Printer& p, const std::string& hex, int port) {
    const std::string suffix = ":" + std::to_string(port) + " " + std::to_string(hex.size() / 2) + " " + hex;
    int n = 0;
    for (const std::string& line : quorvex::lab::logLines(p))
        n += line.starts_with("rx ") && line.ends_with(suffix);
    return n;
}

int logged(const Printer& p, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : quorvex::lab::logLines(p))
        n += line.starts_with(prefix);
    return n;
}

const std::string kInfoRequestHex = "5a4d52512d496e666f7200000d";

std::string hexOfOctets(const std::string& dotted) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) throw std::runtime_error(dotted);
    char out[9];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x", a & 255, b & 255, c & 255, d & 255);
    return out;
}

/// The 25 bytes of a set-address request, written out independently of the library.
std::string setRequestHex(std::string mac, const std::string& address, const std::string& mask,
                          const std::string& gateway) {
    mac.erase(std::remove(mac.begin(), mac.end(), '-'), mac.end());
    std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return "5a4d52512d" + mac + hexOfOctets(address) + hexOfOctets(mask) + hexOfOctets(gateway) + "0019";
}

bool holds(const Printer& p, const std::string& addressWithPrefix) {
    const std::vector<std::string> now = quorvex::lab::addressesOf(p.ns);
    return std::find(now.begin(), now.end(), addressWithPrefix) != now.end();
}

struct Batch {
    char entries[BATCH_SLOTS][BATCH_ENTRY_SIZE] = {};
    char replies[REPLY_SLOTS][REPLY_RECORD_SIZE] = {};
    int count = BATCH_SLOTS;
    int result = 0;

    void add(int slot, const std::string& mac, const std::string& address) {
        std::snprintf(entries[slot], BATCH_ENTRY_SIZE, "%s\n%s", mac.c_str(), address.c_str());
    }
    void run(const char* gateway, const char* mask) {
        CQuorvexDLL dll;
        result =
            dll.fnBatchSetAddr(entries, &count, replies, const_cast<char*>(gateway), const_cast<char*>(mask));
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < count && i < REPLY_SLOTS; ++i)
            out.emplace_back(replies[i]);
        return out;
    }
};

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// --- lab: --local 5 --foreign 1 --arp-only 2 ---------------------------------------------------

TEST(Discovery, FindsEveryPrinterOnceWithItsExactRecord) {
    const Discovery d = discover();
    ASSERT_EQ(d.result, QUORVEX_OK);
    std::multiset<std::string> expected;
    for (const Printer& p : lab().printers)
        expected.insert(recordText(p.mac, p.serial, p.address));
    EXPECT_EQ(std::multiset<std::string>(d.records.begin(), d.records.end()), expected);
    ASSERT_EQ(d.count, static_cast<int>(lab().printers.size()));
    for (int i = 0; i < d.count; ++i) {
        // The program reads the fields at fixed offsets; the rest of the slot stays zero.
        const char* slot = d.slots[i];
        EXPECT_EQ(slot[17], '\n');
        EXPECT_EQ(slot[28], '\n');
        const std::size_t length = std::strlen(slot);
        for (std::size_t k = length; k < PRINTER_RECORD_SIZE; ++k)
            ASSERT_EQ(slot[k], 0) << "slot " << i;
    }
    for (int i = d.count; i < PRINTER_SLOTS; ++i)
        EXPECT_EQ(d.slots[i][0], 0);
    // The foreign-segment printer is found at its own address.
    const Printer& foreign = printer("f1");
    EXPECT_EQ(std::count(d.records.begin(), d.records.end(),
                         recordText(foreign.mac, foreign.serial, foreign.address)),
              1);
}

TEST(Discovery, EveryPrinterReceivesThreeExactCopiesPerCall) {
    std::map<std::string, int> before;
    for (const Printer& p : lab().printers)
        before[p.name] = received(p, kInfoRequestHex, 9100);
    ASSERT_EQ(discover().result, QUORVEX_OK);
    for (const Printer& p : lab().printers)
        EXPECT_EQ(received(p, kInfoRequestHex, 9100) - before[p.name], 3) << p.name;
}

TEST(Discovery, CountCapsTheRecords) {
    const std::set<std::string> all = [] {
        std::set<std::string> s;
        for (const Printer& p : lab().printers)
            s.insert(recordText(p.mac, p.serial, p.address));
        return s;
    }();
    for (const int cap : {0, 1, 2}) {
        SCOPED_TRACE(cap);
        const Discovery d = discover(cap);
        EXPECT_EQ(d.result, QUORVEX_OK);
        ASSERT_EQ(d.count, cap);
        EXPECT_EQ(std::set<std::string>(d.records.begin(), d.records.end()).size(),
                  static_cast<std::size_t>(cap));
        for (const std::string& r : d.records)
            EXPECT_TRUE(all.count(r)) << r;
        EXPECT_EQ(d.slots[cap][0], 0) << "a slot past the cap was written";
    }
}

TEST(Discovery, CallsLeaveNoDescriptorOpen) {
    const int before = openDescriptors();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(discover().result, QUORVEX_OK);
    Batch empty;
    empty.run(nullptr, nullptr);
    ASSERT_EQ(empty.result, QUORVEX_OK);
    EXPECT_EQ(openDescriptors(), before);
}

// --- lab: --local 5 with p2 = dupmac of p1, p3 twice, p4 silent, p5 truncated --------------------

TEST(DiscoveryFaults, RepeatsAndFaultyPrintersAreReportedAsThePartsSay) {
    const Discovery d = discover();
    ASSERT_EQ(d.result, QUORVEX_OK);
    const Printer &p1 = printer("p1"), &p2 = printer("p2"), &p3 = printer("p3"), &p5 = printer("p5");
    ASSERT_EQ(p1.mac, p2.mac);
    ASSERT_EQ(p1.ns, p2.ns) << "p1 must answer before p2";
    const std::multiset<std::string> expected = {
        recordText(p1.mac, p1.serial, p1.address),  // the first answer of the shared MAC wins
        recordText(p3.mac, p3.serial, p3.address),  // answered each copy twice: one record
        recordText(p5.mac, "", p5.address),         // cut before the serial number
    };
    EXPECT_EQ(std::multiset<std::string>(d.records.begin(), d.records.end()), expected);
    EXPECT_EQ(logged(printer("p4"), "tx "), 0);
    EXPECT_EQ(received(printer("p4"), kInfoRequestHex, 9100), 3);
}

// --- labs: --local 3 with p2 = zero / oversize (p1, p2, p3 answer in this order) ---------------

TEST(DiscoveryEnd, AnAnswerThatIsNotAReplyIsSkipped) {
    const auto start = std::chrono::steady_clock::now();
    const Discovery d = discover();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(d.result, QUORVEX_OK);
    const Printer& p1 = printer("p1");
    const Printer& p3 = printer("p3");
    EXPECT_EQ(d.records, (std::vector<std::string>{recordText(p1.mac, p1.serial, p1.address),
                                                   recordText(p3.mac, p3.serial, p3.address)}))
        << "one forged datagram must not hide the printers behind it";
    EXPECT_GE(took, std::chrono::milliseconds(500)) << "the call keeps its listening window";
    EXPECT_EQ(logged(printer("p2"), "tx "), 3);
}

// --- lab: --local 2 with p2 = late:800 -----------------------------------------------------------

TEST(DiscoveryLate, AnswersAfterTheWindowAreNotReported) {
    const Discovery d = discover();
    EXPECT_EQ(d.result, QUORVEX_OK);
    const Printer& p1 = printer("p1");
    EXPECT_EQ(d.records, std::vector<std::string>{recordText(p1.mac, p1.serial, p1.address)});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(logged(printer("p2"), "tx "), 3) << "the late printer did answer, after the window";
}

// --- lab: --local 3 --foreign 1 ----------------------------------------------------------------

TEST(Assignment, ByMacWithGivenMaskAndGateway) {
    const Printer& p1 = printer("p1");
    const std::string hex = setRequestHex(p1.mac, "203.0.113.120", "255.255.0.0", "203.0.113.254");
    Batch batch;
    batch.add(0, p1.mac, "203.0.113.120");
    batch.run("203.0.113.254", "255.255.0.0");
    ASSERT_EQ(batch.result, QUORVEX_OK);
    EXPECT_EQ(batch.texts(), std::vector<std::string>{p1.mac + " ADDRESS SET 203.0.113.120"});
    // Every printer hears the five broadcast copies; only p1 acts on them.
    for (const Printer& p : lab().printers)
        EXPECT_EQ(received(p, hex, 9110), 5) << p.name;
    EXPECT_EQ(
        logged(p1, "moved " + p1.address + "/24 -> 203.0.113.120/16 mask 255.255.0.0 gateway 203.0.113.254"),
        1);
    EXPECT_TRUE(holds(p1, "203.0.113.120/16"));
    EXPECT_FALSE(holds(p1, p1.address + "/24"));
    for (const char* other : {"p2", "p3", "f1"})
        EXPECT_EQ(logged(printer(other), "moved "), 0) << other;

    const Discovery d = discover();
    EXPECT_EQ(std::count(d.records.begin(), d.records.end(), recordText(p1.mac, p1.serial, "203.0.113.120")),
              1);
    EXPECT_EQ(d.count, static_cast<int>(lab().printers.size()));
}

TEST(Assignment, WithoutMaskAndGatewayThePcAdapterSuppliesThem) {
    // f1 lives in the foreign segment: the broadcast by MAC reaches it and moves it here.
    const Printer& f1 = printer("f1");
    ASSERT_EQ(lab().value("LAB_PC_MASK"), "255.255.255.0");
    ASSERT_EQ(lab().value("LAB_GATEWAY"), "203.0.113.1");
    const std::string hex = setRequestHex(f1.mac, "203.0.113.121", "255.255.255.0", "203.0.113.1");
    ASSERT_EQ(hex.substr(30, 16), "ffffff00cb007101");
    for (const auto& [gateway, mask] :
         std::vector<std::pair<const char*, const char*>>{{nullptr, nullptr}, {"203.0.113.254", nullptr}}) {
        SCOPED_TRACE(gateway ? "gateway given, mask null" : "both null");
        const int before = received(f1, hex, 9110);
        Batch batch;
        batch.add(0, f1.mac, "203.0.113.121");
        batch.run(gateway, mask);
        ASSERT_EQ(batch.result, QUORVEX_OK);
        EXPECT_EQ(batch.texts(), std::vector<std::string>{f1.mac + " ADDRESS SET 203.0.113.121"});
        EXPECT_EQ(received(f1, hex, 9110) - before, 5);
    }
    EXPECT_EQ(
        logged(f1, "moved " + f1.address + "/24 -> 203.0.113.121/24 mask 255.255.255.0 gateway 203.0.113.1"),
        1);
    EXPECT_TRUE(holds(f1, "203.0.113.121/24"));
    const Discovery d = discover();
    EXPECT_EQ(std::count(d.records.begin(), d.records.end(), recordText(f1.mac, f1.serial, "203.0.113.121")),
              1);
}

TEST(Assignment, ASecondAssignmentAtTheSameTimeFailsToBind) {
    std::atomic<int> firstResult{1};
    std::thread first([&] {
        Batch empty;
        empty.run(nullptr, nullptr);
        firstResult = empty.result;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the first is inside its window
    const Printer& p2 = printer("p2");
    Batch second;
    second.add(0, p2.mac, "203.0.113.130");
    second.run(nullptr, nullptr);
    first.join();
    EXPECT_EQ(firstResult, QUORVEX_OK);
    EXPECT_EQ(second.result, QUORVEX_ERR_BIND);
    EXPECT_EQ(second.count, BATCH_SLOTS) << "a failed call leaves the count";
    EXPECT_EQ(second.replies[0][0], 0);
    EXPECT_EQ(logged(p2, "moved "), 0);
}

// --- lab: --local 32 --foreign 0 ---------------------------------------------------------------

TEST(AssignmentBatch, ThirtyTwoEntriesThirtyTwoRepliesThirtyTwoMoves) {
    ASSERT_EQ(lab().printers.size(), 32u);
    Batch batch;
    std::set<std::string> expected;
    for (int i = 0; i < 32; ++i) {
        const Printer& p = lab().printers[i];
        const std::string target = "203.0.113." + std::to_string(150 + i);
        batch.add(i, p.mac, target);
        expected.insert(p.mac + " ADDRESS SET " + target);
    }
    batch.run(nullptr, nullptr);
    ASSERT_EQ(batch.result, QUORVEX_OK);
    ASSERT_EQ(batch.count, 32);
    const std::vector<std::string> texts = batch.texts();
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), expected);
    for (int i = 0; i < 32; ++i) {
        const Printer& p = lab().printers[i];
        const std::string target = "203.0.113." + std::to_string(150 + i);
        EXPECT_EQ(received(p, setRequestHex(p.mac, target, "255.255.255.0", "203.0.113.1"), 9110), 5)
            << p.name;
        EXPECT_TRUE(holds(p, target + "/24")) << p.name;
        EXPECT_FALSE(holds(p, p.address + "/24")) << p.name;
    }
}

}  // namespace
