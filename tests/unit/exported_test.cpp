// The exported class over the scripted transport: slot layout, bounded copies, counts after
// failures, and how the null gateway and mask arguments are read.
#include <gtest/gtest.h>

#include <cstring>

#include "QuorvexDLL.h"
#include "datagrams.h"
#include "exported_services.h"
#include "fake_network.h"
#include "quorvex/exported_choice.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using namespace std::string_literals;

class Exported : public ::testing::Test {
  protected:
    void SetUp() override {
        const Services services = net.services();
        setExportedServices(&services);
    }
    void TearDown() override { setExportedServices(nullptr); }

    FakeNetwork net;
    CQuorvexDLL library;
};

TEST_F(Exported, PrinterRecordsStandAtTheOffsetsTheProgramReads) {
    net.state.arrivals.push_back(
        datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "ABCDEFGHIJ"), Ipv4Address{{203, 0, 113, 200}}));
    PrinterRecord records[PRINTER_SLOTS] = {};
    int count = PRINTER_SLOTS;
    ASSERT_EQ(library.fnGetPrinterInfo(records, &count), QUORVEX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(records[0], 17), "00-1A-2B-3C-4D-01");
    EXPECT_EQ(std::string(records[0] + 18, 10), "ABCDEFGHIJ");
    EXPECT_STREQ(records[0] + 29, "203.0.113.200");
    EXPECT_EQ(records[0][17], '\n');
    EXPECT_EQ(records[0][28], '\n');
}

TEST_F(Exported, ACountOfZeroStoresNothing) {
    net.state.arrivals.push_back(datagramAt(10ms, infoReply("00-1A-2B-3C-4D-01", "ABCDEFGHIJ")));
    PrinterRecord records[1] = {};
    int count = 0;
    EXPECT_EQ(library.fnGetPrinterInfo(records, &count), QUORVEX_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(records[0][0], '\0');
}

TEST_F(Exported, AFailedCallLeavesCountAndArraysAsTheyWere) {
    net.state.failBind = true;
    PrinterRecord records[PRINTER_SLOTS] = {};
    int count = PRINTER_SLOTS;
    EXPECT_EQ(library.fnGetPrinterInfo(records, &count), QUORVEX_ERR_BIND);
    EXPECT_EQ(count, PRINTER_SLOTS);

    BatchEntry entries[BATCH_SLOTS] = {};
    std::strcpy(entries[0], "00-1A-2B-3C-4D-01\n203.0.113.40");
    ReplyRecord replies[REPLY_SLOTS] = {};
    count = BATCH_SLOTS;
    EXPECT_EQ(library.fnBatchSetAddr(entries, &count, replies, nullptr, nullptr), QUORVEX_ERR_BIND);
    EXPECT_EQ(count, BATCH_SLOTS);
    EXPECT_TRUE(net.balanced());
}

TEST_F(Exported, OnlyFilledSlotsAreSentFiveTimesEach) {
    BatchEntry entries[BATCH_SLOTS] = {};
    std::strcpy(entries[0], "00-1A-2B-3C-4D-01\n203.0.113.40");
    ReplyRecord replies[REPLY_SLOTS] = {};
    int count = BATCH_SLOTS;
    ASSERT_EQ(library.fnBatchSetAddr(entries, &count, replies, nullptr, nullptr), QUORVEX_OK);
    ASSERT_EQ(net.state.sent.size(), 5u);
    for (const SentDatagram& sent : net.state.sent) {
        EXPECT_EQ(sent.bytes, net.state.sent[0].bytes);
        EXPECT_EQ(sent.at, net.state.sent[0].at) << "the fixed class sends its copies back to back";
    }
    EXPECT_EQ(net.state.sent[0].bytes.substr(5, 10), "\x00\x1A\x2B\x3C\x4D\x01\xCB\x00\x71\x28"s);
    EXPECT_EQ(count, 0);
}

TEST_F(Exported, GatewayAndMaskArguments) {
    struct Case {
        const char* name;
        const char* gateway;
        const char* mask;
        std::string sent;  // bytes 15..22: mask, gateway
    };
    const std::vector<Case> cases = {
        {"both given", "198.51.100.1", "255.255.0.0", "\xFF\xFF\x00\x00\xC6\x33\x64\x01"s},
        {"both null", nullptr, nullptr, "\xFF\xFF\xFF\x00\xCB\x00\x71\x01"s},
        {"mask null", "198.51.100.1", nullptr, "\xFF\xFF\xFF\x00\xCB\x00\x71\x01"s},
        {"gateway null", nullptr, "255.255.0.0", "\xFF\xFF\xFF\x00\xCB\x00\x71\x01"s},
        {"invalid mask", "198.51.100.1", "255.255.256.0", "\xFF\xFF\xFF\xFF\xC6\x33\x64\x01"s},
    };
    for (const Case& c : cases) {
        net.state.sent.clear();
        BatchEntry entries[BATCH_SLOTS] = {};
        std::strcpy(entries[3], "00-1A-2B-3C-4D-01\n198.51.100.40");
        ReplyRecord replies[REPLY_SLOTS] = {};
        int count = BATCH_SLOTS;
        std::string gateway = c.gateway ? c.gateway : "", mask = c.mask ? c.mask : "";
        library.fnBatchSetAddr(entries, &count, replies, c.gateway ? gateway.data() : nullptr,
                               c.mask ? mask.data() : nullptr);
        ASSERT_EQ(net.state.sent.size(), 5u) << c.name;
        EXPECT_EQ(net.state.sent[0].bytes.substr(15, 8), c.sent) << c.name;
    }
}

TEST_F(Exported, EveryCopyStaysInsideItsSlot) {
    BatchEntry entries[3];
    std::memset(entries, 0, sizeof entries);
    std::memset(entries[0], 'A', BATCH_ENTRY_SIZE);  // no terminator at all
    std::memcpy(entries[1], "00-1A-2B-3C-4D-01XYZ\n203.0.113.40.9",
                BATCH_ENTRY_SIZE);                                          // over-long MAC, full slot
    std::strcpy(entries[2], "ZZ-1A-2B-3C-4D-02\n203.0.113.41");             // non-hex MAC
    net.state.arrivals.push_back(datagramAt(10ms, std::string(200, 'R')));  // reply over 45 characters
    ReplyRecord replies[4];
    std::memset(replies, 0x7F, sizeof replies);
    int count = 3;
    ASSERT_EQ(library.fnBatchSetAddr(entries, &count, replies, nullptr, nullptr), QUORVEX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(replies[0]), std::string(45, 'R'));
    EXPECT_EQ(replies[1][0], 0x7F) << "nothing written past the reply count";
    ASSERT_EQ(net.state.sent.size(), 15u);
    EXPECT_EQ(net.state.sent[0].bytes.substr(5, 6), "\xAA\xAA\xAA\xAA\xAA\xAA"s);
    EXPECT_EQ(net.state.sent[5].bytes.substr(5, 10), "\x00\x1A\x2B\x3C\x4D\x01\xCB\x00\x71\x28"s);
    EXPECT_EQ(net.state.sent[10].bytes.substr(5, 6), std::string(6, '\0'));
}

TEST_F(Exported, EveryCallUsesTheProcessWideChoiceOfThePcSide) {
    const LocalSide chosen{"eth1", Ipv4Address{{198, 51, 100, 10}}};
    setExportedLocalSide(chosen);
    PrinterRecord records[PRINTER_SLOTS] = {};
    int count = PRINTER_SLOTS;
    library.fnGetPrinterInfo(records, &count);
    BatchEntry entries[BATCH_SLOTS] = {};
    std::strcpy(entries[0], "00-1A-2B-3C-4D-01\n198.51.100.40");
    ReplyRecord replies[REPLY_SLOTS] = {};
    count = BATCH_SLOTS;
    CQuorvexDLL other;  // the choice is the process's, not one object's
    other.fnBatchSetAddr(entries, &count, replies, nullptr, nullptr);
    setExportedLocalSide({});
    library.fnGetPrinterInfo(records, &count);

    ASSERT_EQ(net.state.sidesAsked.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(net.state.sidesAsked[i].interfaceName, chosen.interfaceName) << i;
        EXPECT_EQ(net.state.sidesAsked[i].address, chosen.address) << i;
    }
    EXPECT_TRUE(net.state.sidesAsked[2].interfaceName.empty()) << "an empty choice restores the rule";
    EXPECT_FALSE(net.state.sidesAsked[2].address);
    EXPECT_EQ(exportedLocalSide().interfaceName, "");
}

}  // namespace
}  // namespace quorvex
