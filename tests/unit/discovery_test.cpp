// Discovery against the scripted transport: what is sent, how answers become records, and how
// each failing step ends the call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "datagrams.h"
#include "fake_network.h"
#include "quorvex/discovery.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using ::testing::ElementsAre;
using ::testing::Field;

constexpr Ipv4Address kPrinterA{{203, 0, 113, 21}};
constexpr Ipv4Address kPrinterB{{203, 0, 113, 22}};
constexpr Ipv4Address kForeign{{198, 51, 100, 7}};

class Discovery : public ::testing::Test {
  protected:
    DiscoveryResult run(DiscoveryOptions options = {}) { return discoverPrinters(net.services(), options); }
    void answerThreeTimes(std::chrono::milliseconds at, const std::string& mac, const std::string& serial,
                          Ipv4Address from) {
        for (int copy = 0; copy < 3; ++copy)
            net.state.arrivals.push_back(datagramAt(at, infoReply(mac, serial), from));
    }
    FakeNetwork net;
};

TEST_F(Discovery, SendsThreeRequestsFromTheBoundPortAndListensForTheWindow) {
    const DiscoveryResult result = run();
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_TRUE(result.printers.empty());
    EXPECT_TRUE(net.state.broadcastEnabled);
    ASSERT_TRUE(net.state.bound);
    EXPECT_EQ(net.state.bound->first, (Ipv4Address{{203, 0, 113, 10}}));
    EXPECT_EQ(net.state.bound->second, 9100);
    ASSERT_EQ(net.state.sent.size(), 3u);
    const wire::InfoRequest request = wire::encodeInfoRequest();
    for (const SentDatagram& sent : net.state.sent) {
        EXPECT_EQ(sent.bytes, std::string(request.begin(), request.end()));
        EXPECT_EQ(sent.to, kLimitedBroadcast);
        EXPECT_EQ(sent.port, 3289);
    }
    EXPECT_GE(net.clock.elapsed(), 500ms);
    EXPECT_TRUE(net.balanced());
}

TEST_F(Discovery, OneRecordPerPrinterInOrderOfFirstAnswer) {
    answerThreeTimes(20ms, "00-1A-2B-3C-4D-02", "SERIAL0002", kPrinterB);
    answerThreeTimes(30ms, "00-1A-2B-3C-4D-01", "SERIAL0001", kPrinterA);
    answerThreeTimes(499ms, "00-1A-2B-3C-4D-07", "SERIAL0007", kForeign);
    const DiscoveryResult result = run();
    ASSERT_EQ(result.status, Status::Ok);
    EXPECT_THAT(result.printers,
                ElementsAre(Field(&PrinterInfo::address, kPrinterB), Field(&PrinterInfo::address, kPrinterA),
                            Field(&PrinterInfo::address, kForeign)));
    EXPECT_EQ(result.printers[0].mac, "00-1A-2B-3C-4D-02");
    EXPECT_EQ(result.printers[0].serial, "SERIAL0002");
}

TEST_F(Discovery, RepeatedMacFromAnotherAddressKeepsTheFirstAndNotesTheOther) {
    answerThreeTimes(10ms, "00-1A-2B-3C-4D-01", "FIRST00001", kPrinterA);
    answerThreeTimes(20ms, "00-1A-2B-3C-4D-01", "SECOND0002", kPrinterB);
    const DiscoveryResult result = run();
    ASSERT_EQ(result.printers.size(), 1u);
    EXPECT_EQ(result.printers[0].serial, "FIRST00001");
    EXPECT_EQ(result.printers[0].address, kPrinterA);
    ASSERT_EQ(result.otherSources.size(), 1u);
    EXPECT_EQ(result.otherSources[0].address, kPrinterB);
    EXPECT_EQ(result.otherSources[0].serial, "SECOND0002");
}

TEST_F(Discovery, PrintersAreKeyedByTheMacTheirTextReadsAs) {
    constexpr Ipv4Address kForger{{203, 0, 113, 99}};
    struct Answer {
        const char* mac;
        Ipv4Address from;
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;  ///< 10 ms apart, each three times
        std::vector<std::string> printers;
        std::vector<std::string> otherSources;  ///< "MAC text@address"
    };
    const Case cases[] = {
        {"other spellings from another host are the printer's other sources",
         {{"02-51-56-00-00-01", kPrinterA}, {"025156000001", kForger}, {"02:51:56:00:00:01", kForger}},
         {"02-51-56-00-00-01"},
         {"025156000001@203.0.113.99", "02:51:56:00:00:01@203.0.113.99"}},
        {"a lower-case spelling from the printer's own address",
         {{"02-51-56-00-00-0A", kPrinterA}, {"02-51-56-00-00-0a", kPrinterA}},
         {"02-51-56-00-00-0A"},
         {"02-51-56-00-00-0a@203.0.113.21"}},
        {"the first spelling heard is the printer's, whichever it is",
         {{"02:51:56:00:00:01", kForger}, {"02-51-56-00-00-01", kPrinterA}},
         {"02:51:56:00:00:01"},
         {"02-51-56-00-00-01@203.0.113.21"}},
        {"texts that read as no MAC are keyed by themselves",
         {{"garbage", kPrinterA}, {"garbage", kPrinterB}, {"GARBAGE", kPrinterB}},
         {"garbage", "GARBAGE"},
         {"garbage@203.0.113.22"}},
        {"different MACs stay different printers",
         {{"02-51-56-00-00-01", kPrinterA}, {"02-51-56-00-00-02", kPrinterA}},
         {"02-51-56-00-00-01", "02-51-56-00-00-02"},
         {}},
    };
    for (const Case& c : cases) {
        FakeNetwork network;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            for (int copy = 0; copy < 3; ++copy)
                network.state.arrivals.push_back(datagramAt(std::chrono::milliseconds(10 * (i + 1)),
                                                            infoReply(c.answers[i].mac, "SERIAL0001"),
                                                            c.answers[i].from));
        const DiscoveryResult result = discoverPrinters(network.services(), {});
        std::vector<std::string> printers, others;
        for (const PrinterInfo& p : result.printers)
            printers.push_back(p.mac);
        for (const PrinterInfo& p : result.otherSources)
            others.push_back(p.mac + "@" + p.address.toString());
        EXPECT_EQ(printers, c.printers) << c.name;
        EXPECT_EQ(others, c.otherSources) << c.name;
    }
    EXPECT_EQ(printerKey("025156000001"), "02-51-56-00-00-01");
    EXPECT_EQ(printerKey("02:51:56:00:00:0a"), "02-51-56-00-00-0A");
    EXPECT_EQ(printerKey("02-51-56-00-00"), "02-51-56-00-00");
}

TEST_F(Discovery, OtherSourcesOfAMacAreBounded) {
    // A flood of answers for one MAC from ever new spoofed sources keeps a bounded list.
    for (int host = 1; host <= 200; ++host)
        net.state.arrivals.push_back(datagramAt(std::chrono::milliseconds(host),
                                                infoReply("00-1A-2B-3C-4D-01", "S"),
                                                Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(host)}}));
    const DiscoveryResult result = run();
    EXPECT_EQ(result.printers.size(), 1u);
    EXPECT_EQ(result.otherSources.size(), DiscoveryResult::kMaxOtherSources);
}

TEST_F(Discovery, AShortMacTextDoesNotHideADifferentPrinter) {
    // Compared as a substring of the stored record, "00-1A-2B-3C-4D" would count as known.
    net.state.arrivals.push_back(datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "FULL000001"), kPrinterA));
    net.state.arrivals.push_back(datagramAt(20ms, infoReply("00-1A-2B-3C-4D", "SHORT00002"), kPrinterB));
    EXPECT_EQ(run().printers.size(), 2u);
}

TEST_F(Discovery, CapacityCapsTheRecords) {
    answerThreeTimes(10ms, "00-1A-2B-3C-4D-01", "SERIAL0001", kPrinterA);
    answerThreeTimes(20ms, "00-1A-2B-3C-4D-02", "SERIAL0002", kPrinterB);
    answerThreeTimes(30ms, "00-1A-2B-3C-4D-07", "SERIAL0007", kForeign);
    DiscoveryOptions options;
    options.capacity = 2;
    const DiscoveryResult capped = run(options);
    ASSERT_EQ(capped.printers.size(), 2u);
    EXPECT_EQ(capped.printers[1].address, kPrinterB);
}

TEST_F(Discovery, ReadsWhileTheWindowRunsAndStopsWhenItIsOver) {
    // 250 printers answering all three copies spread over the window: every one is stored;
    // an answer arriving after the window and the drained queue is not.
    for (int host = 1; host <= 250; ++host) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00-1A-2B-3C-4D-%02X", host);
        answerThreeTimes(std::chrono::milliseconds(host * 2), mac, "SERIAL" + std::to_string(1000 + host),
                         Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(host)}});
    }
    net.state.arrivals.push_back(datagramAt(650ms, infoReply("00-1A-2B-3C-4D-FF", "LATE000001"), kForeign));
    const DiscoveryResult result = run();
    EXPECT_EQ(result.printers.size(), 250u);
    EXPECT_EQ(net.state.arrivals.size(), 1u) << "the late answer stays unread";
    EXPECT_GE(net.clock.elapsed(), 500ms);
    EXPECT_LT(net.clock.elapsed(), 650ms);
}

TEST_F(Discovery, NoSingleDatagramEndsTheReading) {
    constexpr Ipv4Address kForger{{203, 0, 113, 200}};
    struct Case {
        const char* name;
        Arrival odd;
        ListenReport::Skip kind;
        const char* trace;
    };
    const std::vector<Case> cases = {
        {"zero-length", datagramAt(50ms, "", kForger), ListenReport::Skip::Empty,
         "**************skipped empty datagram from 203.0.113.200 **************\n"},
        {"oversize", datagramAt(50ms, std::string(1025, 'x'), kForger), ListenReport::Skip::Oversize,
         "**************skipped 1025-byte datagram from 203.0.113.200 **************\n"},
    };
    for (const Case& c : cases) {
        FakeNetwork fresh;
        fresh.state.arrivals.push_back(
            datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "SERIAL0001"), kPrinterA));
        for (int i = 0; i < 3; ++i)
            fresh.state.arrivals.push_back(c.odd);
        fresh.state.arrivals.push_back(
            datagramAt(60ms, infoReply("00-1A-2B-3C-4D-02", "SERIAL0002"), kPrinterB));
        const DiscoveryResult result = discoverPrinters(fresh.services(), {});
        EXPECT_EQ(result.status, Status::Ok) << c.name;
        EXPECT_EQ(result.printers.size(), 2u) << c.name << ": answers behind it are read";
        ASSERT_EQ(result.listening.skipped.size(), 1u) << c.name;
        EXPECT_EQ(result.listening.skipped[0].kind, c.kind) << c.name;
        EXPECT_EQ(result.listening.skipped[0].source, kForger) << c.name;
        EXPECT_EQ(result.listening.skipped[0].count, 3u) << c.name;
        EXPECT_EQ(std::count(fresh.state.trace.begin(), fresh.state.trace.end(), c.trace), 3) << c.name;
        EXPECT_TRUE(fresh.balanced()) << c.name;
    }
}

TEST_F(Discovery, AReadErrorEndsTheReading) {
    net.state.arrivals.push_back(datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "SERIAL0001"), kPrinterA));
    net.state.arrivals.push_back(errorAt(50ms, Received::Kind::Failed));
    net.state.arrivals.push_back(datagramAt(60ms, infoReply("00-1A-2B-3C-4D-02", "SERIAL0002"), kPrinterB));
    const DiscoveryResult result = run();
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.printers.size(), 1u);
    EXPECT_EQ(net.state.arrivals.size(), 1u);
    EXPECT_GE(net.clock.elapsed(), 500ms) << "the call keeps its window";
    EXPECT_NE(std::find(net.state.trace.begin(), net.state.trace.end(),
                        "**************recvfrom end len:1 **************\n"),
              net.state.trace.end());
}

TEST_F(Discovery, AFloodThatNeverEmptiesTheQueueIsCutAfterTheDrainLimit) {
    // A datagram every 100 us for five seconds, each read taking 200 us: the queue never empties.
    net.state.readCost = 200us;
    answerThreeTimes(5ms, "00-1A-2B-3C-4D-01", "SERIAL0001", kPrinterA);
    for (int i = 0; i < 50000; ++i)
        net.state.arrivals.push_back(datagramAt(std::chrono::milliseconds(i / 10), "", {{203, 0, 113, 200}}));
    answerThreeTimes(400ms, "00-1A-2B-3C-4D-02", "SERIAL0002", kPrinterB);
    const DiscoveryResult result = run();
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_TRUE(result.listening.cutShort);
    EXPECT_GE(net.clock.elapsed(), 500ms);
    EXPECT_LE(net.clock.elapsed(), 751ms);
    EXPECT_THAT(result.printers, ElementsAre(Field(&PrinterInfo::address, kPrinterA)))
        << "the reading fell behind the flood; what it read is kept";
}

TEST_F(Discovery, TheCapOnRecordsCountsWhatItLeftOut) {
    for (int host = 1; host <= 5; ++host) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00-1A-2B-3C-4D-%02X", host);
        answerThreeTimes(std::chrono::milliseconds(host), mac, "SERIAL", kPrinterA);
    }
    DiscoveryOptions options;
    options.capacity = 2;
    const DiscoveryResult result = run(options);
    EXPECT_EQ(result.printers.size(), 2u);
    EXPECT_EQ(result.listening.beyondCapacity, 9u) << "three new printers, three copies each";
    EXPECT_EQ(DiscoveryOptions{}.capacity, kDefaultAnswerCap);
}

// Answers for ever new MACs, each burst from one sender, in the order they arrive.
struct Burst {
    std::uint8_t sender;  ///< host number in 203.0.113.0/24
    int printers;         ///< new MACs it answers for, once each
};
struct CrowdingCase {
    const char* name;
    std::size_t capacity;
    std::vector<Burst> bursts;
    std::map<std::uint8_t, std::size_t> listed;  ///< printers listed per sender
};

TEST_F(Discovery, OneSenderFillingTheListCannotHideThePrintersBehindIt) {
    const std::vector<CrowdingCase> cases = {
        {"a flood from one host, then four printers of their own addresses",
         32,
         {{200, 500}, {21, 1}, {22, 1}, {23, 1}, {24, 1}},
         {{200, 28}, {21, 1}, {22, 1}, {23, 1}, {24, 1}}},
        {"first come, first stored while no sender holds more than half",
         2,
         {{21, 1}, {22, 1}, {23, 1}},
         {{21, 1}, {22, 1}}},
        {"a sender with half the list keeps it",
         4,
         {{21, 2}, {22, 1}, {23, 1}, {24, 1}},
         {{21, 2}, {22, 1}, {23, 1}}},
        {"printers sharing a factory address fit while there is room",
         32,
         {{1, 20}, {21, 1}, {22, 1}},
         {{1, 20}, {21, 1}, {22, 1}}},
        {"two floods end with half the list each", 8, {{200, 20}, {201, 20}}, {{200, 4}, {201, 4}}},
        {"a flood after the printers takes only what is left",
         8,
         {{21, 1}, {22, 1}, {200, 50}},
         {{21, 1}, {22, 1}, {200, 6}}},
    };
    for (const CrowdingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork lan;
        std::vector<std::string> arrived;  // MACs in arrival order
        int answers = 0;
        for (const Burst& burst : c.bursts)
            for (int i = 0; i < burst.printers; ++i, ++answers) {
                char mac[24];
                std::snprintf(mac, sizeof mac, "02-00-00-%02X-%02X-%02X", burst.sender, (i >> 8) & 0xFF,
                              i & 0xFF);
                arrived.push_back(mac);
                lan.state.arrivals.push_back(datagramAt(std::chrono::milliseconds(1 + answers / 100),
                                                        infoReply(mac, "SERIAL"),
                                                        {{203, 0, 113, burst.sender}}));
            }
        DiscoveryOptions options;
        options.capacity = c.capacity;
        const DiscoveryResult result = discoverPrinters(lan.services(), options);
        ASSERT_EQ(result.status, Status::Ok);
        std::map<std::uint8_t, std::size_t> listed;
        std::size_t next = 0;  // the records keep the order of first answers
        for (const PrinterInfo& printer : result.printers) {
            ++listed[printer.address.octets[3]];
            while (next < arrived.size() && arrived[next] != printer.mac)
                ++next;
            EXPECT_LT(next, arrived.size()) << printer.mac << " out of order";
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(result.printers.size() + result.listening.beyondCapacity, arrived.size())
            << "every answer is listed or counted as left out";
    }
}

TEST_F(Discovery, ForgedSendersAreSummedPastAFewInTheReport) {
    for (int host = 1; host <= 40; ++host)
        net.state.arrivals.push_back(datagramAt(1ms, "", {{203, 0, 113, static_cast<std::uint8_t>(host)}}));
    const DiscoveryResult result = run();
    ASSERT_EQ(result.listening.skipped.size(), ListenReport::kMaxSkipSenders + 1);
    EXPECT_TRUE(result.listening.skipped.back().source.isZero());
    EXPECT_EQ(result.listening.skipped.back().count, 40u - ListenReport::kMaxSkipSenders);
}

TEST_F(Discovery, TheTimeOutErrorIsReadPast) {
    net.state.arrivals.push_back(errorAt(10ms, Received::Kind::TimedOut));
    net.state.arrivals.push_back(datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "SERIAL0001"), kPrinterA));
    const DiscoveryResult result = run();
    EXPECT_EQ(result.printers.size(), 1u);
    EXPECT_NE(std::find(net.state.trace.begin(), net.state.trace.end(),
                        "**************recvfrom timeout**************\n"),
              net.state.trace.end());
}

TEST_F(Discovery, TraceFramesEachAnswer) {
    net.state.arrivals.push_back(datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "SERIAL0001"), kPrinterA));
    run();
    EXPECT_THAT(
        net.state.trace,
        ElementsAre("*************client ip***************\n", "203.0.113.21",
                    "\n*************client ip***************\n", "****************************\n",
                    "00-1A-2B-3C-4D-01\nSERIAL0001\n203.0.113.21", "\n****************************\n"));
}

struct FailureCase {
    const char* name;
    void (*arrange)(FakeState&);
    Status status;
    std::size_t sends;
};

TEST(DiscoveryFailures, EachStepReturnsItsCodeAndClosesWhatItOpened) {
    const std::vector<FailureCase> cases = {
        {"startup", [](FakeState& s) { s.failStartup = true; }, Status::StartupFailed, 0},
        {"socket", [](FakeState& s) { s.failSocket = true; }, Status::SocketFailed, 0},
        {"broadcast", [](FakeState& s) { s.failBroadcast = true; }, Status::BroadcastFailed, 0},
        {"no address", [](FakeState& s) { s.local.reset(); }, Status::NoLocalAddress, 0},
        {"bind", [](FakeState& s) { s.failBind = true; }, Status::BindFailed, 0},
        {"last copy", [](FakeState& s) { s.failSends = {2}; }, Status::SendFailed, 2},
        {"earlier copy",
         [](FakeState& s) {
             s.failSends = {0, 1};
         },
         Status::Ok, 1},
    };
    for (const FailureCase& c : cases) {
        FakeNetwork net;
        c.arrange(net.state);
        net.state.arrivals.push_back(
            datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "SERIAL0001"), kPrinterA));
        const DiscoveryResult result = discoverPrinters(net.services(), {});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(net.state.sent.size(), c.sends) << c.name;
        EXPECT_EQ(result.printers.size(), c.status == Status::Ok ? 1u : 0u) << c.name;
        EXPECT_TRUE(net.balanced()) << c.name;
        if (c.status != Status::Ok) {
            EXPECT_EQ(net.state.reads, 0) << c.name << ": no listening after a failure";
        }
    }
}

}  // namespace
}  // namespace quorvex
