// The pages' rules as plain functions: the octet boxes, the batch table, the one-key pairing,
// the manual input and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/AdapterText.h"
#include "core/Batch.h"
#include "core/CsvExport.h"
#include "core/ListOrder.h"
#include "core/ManualInput.h"
#include "core/Octets.h"
#include "core/OneKey.h"
#include "core/OutcomeText.h"
#include "core/PageFit.h"
#include "core/ProgressText.h"
#include "core/Records.h"
#include "core/Texts.h"
#include "quorvex/shown_text.h"

namespace core = qvx::core;

namespace {

std::string joined(const core::UserText& text) {
    std::string result;
    for (const core::TextPart& part : text)
        result += part.text;
    return result;
}

std::string slot(const BatchEntry& entry) {
    return core::slotText(entry, BATCH_ENTRY_SIZE);
}

}  // namespace

struct OctetCase {
    const char* text;
    bool allowed;
};

class OctetRule : public ::testing::TestWithParam<OctetCase> {};

TEST_P(OctetRule, ReadsTheLeadingDigitsOfThreeCharacters) {
    EXPECT_EQ(core::isOctetAllowed(GetParam().text), GetParam().allowed) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, OctetRule,
                         ::testing::Values(OctetCase{"", true}, OctetCase{"x99", true},
                                           OctetCase{"254", true}, OctetCase{"255", false},
                                           OctetCase{"2549", true}, OctetCase{"0255", true},
                                           OctetCase{"26x", true}, OctetCase{"999", false},
                                           OctetCase{"300", false}));

struct SplitCase {
    const char* address;
    std::array<std::string, 4> parts;
};

class SplitOctets : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitOctets, FourPartsOfAtMostThreeCharacters) {
    EXPECT_EQ(core::splitOctets(GetParam().address), GetParam().parts) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Table, SplitOctets,
                         ::testing::Values(SplitCase{"203.0.113.20", {"203", "0", "113", "20"}},
                                           SplitCase{"1.2.3.4.5", {"1", "2", "3", "4"}},
                                           SplitCase{"1234.5.67890.1", {"123", "5", "678", "1"}},
                                           SplitCase{"", {"", "", "", ""}},
                                           SplitCase{"10.1.", {"10", "1", "", ""}},
                                           // only the first 15 characters of a cell are read
                                           SplitCase{"111.222.333.44455", {"111", "222", "333", "444"}},
                                           SplitCase{"1111111111111111.2", {"111", "", "", ""}}));

TEST(Octets, JoiningCutsEachBoxToThreeCharacters) {
    EXPECT_EQ(core::joinOctets({"203", "0", "113", "2549"}), "203.0.113.254");
    EXPECT_EQ(core::joinOctets({"", "", "", ""}), "...");
}

TEST(PageFit, AControlPastThePageEndsAMarginInsideItsEdge) {
    struct Case {
        int left, right, pageWidth, margin, fitted;
    } const cases[] = {
        {480, 654, 632, 10, 622},  // the template reaches past the page: cut short
        {480, 600, 632, 10, 600},  // inside the page with room for the margin: the template's edge
        {480, 622, 632, 10, 622},  // exactly at the margin
        {480, 654, 470, 10, 480},  // a page narrower than the control's left edge: no width, never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::fitRight(c.left, c.right, c.pageWidth, c.margin), c.fitted)
            << c.left << ".." << c.right << " on " << c.pageWidth;
}

namespace {

// A font of fixed advances: 'W' and 'w' 11, 'M' 10, 'D' 8, other letters and digits 7, '-' and '.' 3.
int advance(char c) {
    switch (c) {
        case 'W':
        case 'w':
            return 11;
        case 'M':
            return 10;
        case 'D':
            return 8;
        case '-':
        case '.':
            return 3;
        default:
            return 7;
    }
}

int textWidth(std::string_view text) {
    int width = 0;
    for (const char c : text)
        width += advance(c);
    return width;
}

}  // namespace

TEST(PageFit, TheWidestTextOfAFieldTakesTheWidestCharacterAtEachPlace) {
    EXPECT_EQ(core::widestText(core::kSerialShape, textWidth), "WWWWWWWWWW");
    EXPECT_EQ(core::widestText(core::kMacShape, textWidth), "DD-DD-DD-DD-DD-DD");
    EXPECT_EQ(core::widestText(core::kAddressShape, textWidth), "000.000.000.000");
    EXPECT_EQ(core::widestText("", textWidth), "");
}

TEST(PageFit, PrinterColumnsShowTheirWidestTextsWhole) {
    // serial 110 + margin, MAC 12 * 8 + 5 * 3 = 111 + margin, address 12 * 7 + 3 * 3 = 93 + margin
    struct Case {
        const char* name;
        int listWidth, scrollBar, margin;
        core::PrinterColumnWidths expected;
    } const cases[] = {
        // wide enough: the shares of the list (a sixth, a third, a third) are wider than the texts
        {"wide list", 900, 17, 10, {150, 300, 300}},
        // the local page's list: the serial column grows past its sixth, the others keep their third
        {"local page", 440, 17, 12, {122, 146, 146}},
        // the other page's list: serial and MAC grow, the address gives up what the list lacks
        {"other page", 358, 17, 12, {122, 123, 105}},
        // narrower still: the address keeps its widest text, the list scrolls sideways
        {"narrow list", 200, 17, 12, {122, 123, 105}},
    };
    for (const Case& c : cases) {
        const core::PrinterColumnWidths got =
            core::printerColumnWidths(c.listWidth, c.scrollBar, c.margin, textWidth);
        EXPECT_EQ(got.serial, c.expected.serial) << c.name;
        EXPECT_EQ(got.mac, c.expected.mac) << c.name;
        EXPECT_EQ(got.address, c.expected.address) << c.name;
        EXPECT_GE(got.serial, textWidth(core::widestText(core::kSerialShape, textWidth)) + c.margin)
            << c.name;
        EXPECT_GE(got.mac, textWidth(core::widestText(core::kMacShape, textWidth)) + c.margin) << c.name;
    }
}

namespace {

std::vector<int> positions(const std::vector<std::string>& texts, core::ColumnOrder order, bool descending) {
    return core::sortedPositions(texts, order, descending);
}

}  // namespace

TEST(ListOrder, AddressesSortByNumberAndTextsWithoutRegardToCase) {
    using core::ColumnOrder;
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        ColumnOrder order;
        bool descending;
        std::vector<int> expected;  ///< the new position of each row
    } const cases[] = {
        {"addresses by number, not as text",
         {"203.0.113.10", "203.0.113.9", "198.51.100.200", "203.0.113.100"},
         ColumnOrder::Address,
         false,
         {2, 1, 0, 3}},
        {"descending",
         {"203.0.113.10", "203.0.113.9", "198.51.100.200"},
         ColumnOrder::Address,
         true,
         {0, 1, 2}},
        {"no address after the addresses",
         {"", "10.0.0.1", "1.2.3", "10.0.0.256", "9.0.0.1"},
         ColumnOrder::Address,
         false,
         {2, 1, 3, 4, 0}},
        {"equal texts keep their order",
         {"10.0.0.1", "10.0.0.1", "9.0.0.0"},
         ColumnOrder::Address,
         false,
         {1, 2, 0}},
        {"equal texts keep their order, descending too",
         {"10.0.0.1", "10.0.0.1", "11.0.0.0"},
         ColumnOrder::Address,
         true,
         {1, 2, 0}},
        {"the address column as text would not", {"10.0.0.10", "10.0.0.9"}, ColumnOrder::Text, false, {0, 1}},
        {"serials", {"QVB0000002", "qva0000009", "QVA0000001"}, ColumnOrder::Text, false, {2, 1, 0}},
        {"MAC texts of either case",
         {"02-51-56-00-00-0b", "02-51-56-00-00-0A", "02-51-56-00-00-09"},
         ColumnOrder::Text,
         false,
         {2, 1, 0}},
        {"an empty list", {}, ColumnOrder::Text, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(positions(c.texts, c.order, c.descending), c.expected) << c.name;
}

TEST(ListOrder, AClickSortsAscendingThenReversesAndTheRememberedRowFollows) {
    core::ListSort sort;
    EXPECT_EQ(sort.column, -1);
    sort = core::nextSort(sort, 2);
    EXPECT_EQ(sort, (core::ListSort{2, false}));
    sort = core::nextSort(sort, 2);
    EXPECT_EQ(sort, (core::ListSort{2, true}));
    sort = core::nextSort(sort, 0);
    EXPECT_EQ(sort, (core::ListSort{0, false}));

    const std::vector<int> moved = {2, 0, 1};
    EXPECT_EQ(core::rowAfterSort(0, moved), 2);
    EXPECT_EQ(core::rowAfterSort(2, moved), 1);
    EXPECT_EQ(core::rowAfterSort(-1, moved), -1) << "no row stays none";
    EXPECT_EQ(core::rowAfterSort(5, moved), 5) << "a row the list does not have stays as it was";
    EXPECT_EQ(core::printerColumnOrder(core::kAddressColumn), core::ColumnOrder::Address);
    EXPECT_EQ(core::printerColumnOrder(core::kSerialColumn), core::ColumnOrder::Text);
    EXPECT_EQ(core::printerColumnOrder(core::kMacColumn), core::ColumnOrder::Text);
}

TEST(Records, FieldsAreReadAtTheirOffsetsAndCutAtZeroOrLength) {
    PrinterRecord record{};
    std::memcpy(record, "02-51-56-00-00-01\nAB12345678\n203.0.113.200", 43);
    const core::PrinterFields fields = core::readPrinterRecord(record);
    EXPECT_EQ(fields.mac, "02-51-56-00-00-01");
    EXPECT_EQ(fields.serial, "AB12345678");
    EXPECT_EQ(fields.address, "203.0.113.200");

    // a short serial: the consumers still read at the fixed offsets, up to a zero byte
    PrinterRecord shortSerial{};
    std::memcpy(shortSerial, "02-51-56-00-00-02\nAB\n1.2.3.4", 28);
    EXPECT_EQ(core::readPrinterRecord(shortSerial).serial, "AB\\x0A1.2.3.4") << "shown made harmless";
    EXPECT_EQ(core::readPrinterRecord(shortSerial).address, "");
}

// What a hostile host writes into a search answer or a reply reaches the lists and messages
// only made harmless; the printers' GBK and UTF-8 names stay readable.
TEST(Records, HostileFieldsAreShownHarmlessAndChineseStays) {
    const struct {
        const char* serial;
        const char* shown;
    } cases[] = {
        {"\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
        {"QV\x9B"
         "2J",
         "QV\\x9B2J"},  // a raw 8-bit CSI
        {"QV\xC2\x9B"
         "2J",
         "QV\\u009B2J"},  // the same as UTF-8
        {"\xC2\x9D"
         "52;c;",
         "\\u009D52;c;"},                                          // an OSC as UTF-8
        {"\xE6\x89\x93\xE5\x8D\xB0", "\xE6\x89\x93\xE5\x8D\xB0"},  // 打印 in UTF-8
        {"\xB4\xF2\xD3\xA1", "\xB4\xF2\xD3\xA1"},                  // 打印 in GBK
        {"\x81\x40\x9B", "\x81\x40\\x9B"},                         // a GBK pair, then a lone lead
        {"\xE2\x80\xAE"
         "abc",
         "\\u202Eabc"},  // a right-to-left override
    };
    for (const auto& c : cases) {
        PrinterRecord record{};
        std::memcpy(record, "02-51-56-00-00-01\n", 18);
        std::memcpy(record + core::kSerialOffset, c.serial, std::min<std::size_t>(std::strlen(c.serial), 10));
        EXPECT_EQ(core::readPrinterRecord(record).serial, c.shown) << c.serial;
        const core::UserText message = core::batchMessage({c.serial});
        ASSERT_EQ(message.size(), 1u);
        EXPECT_EQ(message[0].text, c.shown) << c.serial;
        EXPECT_TRUE(message[0].fromDevice);
    }
}

TEST(Records, CountsOutsideTheArrayAreClamped) {
    PrinterRecord records[PRINTER_SLOTS]{};
    EXPECT_EQ(core::readPrinters(records, -3).size(), 0u);
    EXPECT_EQ(core::readPrinters(records, 1000).size(), static_cast<std::size_t>(PRINTER_SLOTS));
    FreeAddress addresses[FREE_SLOTS]{};
    EXPECT_EQ(core::readFreeAddresses(addresses, 256).size(), static_cast<std::size_t>(FREE_SLOTS));
    ReplyRecord replies[REPLY_SLOTS]{};
    EXPECT_EQ(core::readReplies(replies, 33).size(), static_cast<std::size_t>(REPLY_SLOTS));
}

TEST(Records, AnEntryIsMacLineFeedAddressAndNeverOverflowsItsSlot) {
    BatchEntry entry;
    std::memset(entry, 'x', sizeof entry);
    core::writeBatchEntry(entry, "02-51-56-00-00-01", "203.0.113.254");
    EXPECT_EQ(slot(entry), "02-51-56-00-00-01\n203.0.113.254");
    EXPECT_EQ(entry[BATCH_ENTRY_SIZE - 1], '\0') << "the rest of the slot is cleared";

    core::writeBatchEntry(entry, std::string(40, 'M'), std::string(40, '9'));
    EXPECT_EQ(slot(entry), std::string(17, 'M') + "\n" + std::string(15, '9'));
    EXPECT_EQ(entry[BATCH_ENTRY_SIZE - 1], '\0');
}

struct EncodingCase {
    std::string text;
    core::DeviceEncoding encoding;
};

class DeviceEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DeviceEncoding, Utf8OnlyWhenValid) {
    EXPECT_EQ(core::deviceEncoding(GetParam().text), GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceEncoding,
    ::testing::Values(EncodingCase{"set ok", core::DeviceEncoding::Utf8},
                      EncodingCase{"\xE8\xAE\xBE\xE7\xBD\xAE", core::DeviceEncoding::Utf8},         // UTF-8
                      EncodingCase{"\xC9\xE8\xD6\xC3\xB3\xC9\xB9\xA6", core::DeviceEncoding::Gbk},  // GBK
                      EncodingCase{"\xE8\xAE", core::DeviceEncoding::Gbk},            // cut short
                      EncodingCase{"\xC0\xAF", core::DeviceEncoding::Gbk},            // overlong "/"
                      EncodingCase{"\xED\xA0\x80", core::DeviceEncoding::Gbk},        // a surrogate
                      EncodingCase{"\xF4\x90\x80\x80", core::DeviceEncoding::Gbk}));  // past U+10FFFF

TEST(Save, RefusedWithoutARowOfTheListOrWithoutAMac) {
    EXPECT_STREQ(core::saveRefusal(-1, 3, "02-51-56-00-00-01"), core::kSaveNeedsRow);
    EXPECT_STREQ(core::saveRefusal(3, 3, "02-51-56-00-00-01"), core::kSaveNeedsRow) << "row of an older list";
    EXPECT_STREQ(core::saveRefusal(BATCH_SLOTS, 40, "02-51-56-00-00-01"), core::kSaveNeedsRow);
    EXPECT_STREQ(core::saveRefusal(0, 3, ""), core::kSaveNeedsMac);
    EXPECT_EQ(core::saveRefusal(2, 3, "02-51-56-00-00-01"), nullptr);
}

TEST(Save, ASecondSaveOfARowOverwritesItsSlotOnly) {
    core::BatchTable table;
    core::clearTable(table);
    core::saveEntry(table, 1, "02-51-56-00-00-02", "203.0.113.50");
    core::saveEntry(table, 1, "02-51-56-00-00-02", "203.0.113.51");
    core::saveEntry(table, 3, "02-51-56-00-00-04", "203.0.113.53");
    EXPECT_EQ(slot(table[1]), "02-51-56-00-00-02\n203.0.113.51");
    EXPECT_EQ(slot(table[3]), "02-51-56-00-00-04\n203.0.113.53");
    for (int i : {0, 2, 4, BATCH_SLOTS - 1})
        EXPECT_EQ(table[i][0], '\0') << i;
}

TEST(Messages, BatchRepliesAreDeviceTextsInOrderOnePerLine) {
    const core::UserText message = core::batchMessage({"ok-1;", "", "ok-2;"});
    ASSERT_EQ(message.size(), 3u);
    EXPECT_TRUE(message[0].fromDevice && message[2].fromDevice);
    EXPECT_FALSE(message[1].fromDevice);
    EXPECT_EQ(joined(message), "ok-1;\nok-2;");
    EXPECT_TRUE(core::isEmpty(core::batchMessage({})));
    EXPECT_TRUE(core::isEmpty(core::batchMessage({"", ""})));
}

TEST(Texts, ProgressAdapterAndTitle) {
    EXPECT_EQ(core::progressText(120, 254), "已完成 120/254");
    EXPECT_EQ(core::progressText(300, 254), "已完成 254/254") << "never more than all";
    EXPECT_EQ(core::progressText(-1, 254), "已完成 0/254");
    const quorvex::Adapter wired{"eth0", {{203, 0, 113, 10}}, 24};
    EXPECT_EQ(core::adapterLabel(wired), "eth0  203.0.113.10/24");
    EXPECT_EQ(core::titleWithAdapter("Quorvex", wired), "Quorvex — 网卡 eth0  203.0.113.10/24");
    EXPECT_EQ(core::titleWithAdapter("Quorvex", std::nullopt), "Quorvex");
}

// Each field is the core API's quorvex::csvField (tested with the library): formula starts kept
// as text as in the command line's CSV.
TEST(CsvExport, ListsUnderTheirHeadingsWithAByteOrderMark) {
    const std::string csv =
        core::listsCsv({{"QX1", "02-51-56-00-00-01", "203.0.113.20"}, {"", "", ""}, {"=1+2", "-", "@x,y"}},
                       {"203.0.113.30"});
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF序列号,MAC地址,IP地址,待设置IP地址\r\nQX1,02-51-56-00-00-01,203.0.113.20,\r\n,,,"
              "\r\n'=1+2,'-,"
              "\"'@x,y\",\r\n\r\n"
              "可用空闲IP地址\r\n203.0.113.30\r\n");
    EXPECT_EQ(core::listsCsv({}, {}),
              "\xEF\xBB\xBF序列号,MAC地址,IP地址,待设置IP地址\r\n\r\n可用空闲IP地址\r\n");
}

TEST(Messages, FailureNamesTheCommandAndTheStep) {
    EXPECT_EQ(core::failureMessage(core::kBatchSetCommand, QUORVEX_ERR_BIND),
              "批量设置打印机失败：无法绑定本地端口，可能另一个搜索正在进行。");
    EXPECT_EQ(core::failureMessage("x", -6), "x失败：未知错误（-6）。");
}

TEST(Messages, AScanThatCouldAskNoArpSaysSoInsteadOfTheNetworkService) {
    EXPECT_EQ(core::scanFailureMessage(core::kSearchFreeCommand, QUORVEX_ERR_STARTUP, true),
              "无法进行ARP查询，无法搜索空闲IP。");
    EXPECT_EQ(core::scanFailureMessage(core::kSearchFreeCommand, QUORVEX_ERR_STARTUP, false),
              "搜索可用空闲IP失败：网络服务无法启动。");
    EXPECT_EQ(core::scanFailureMessage(core::kOneKeyFreeCommand, QUORVEX_ERR_HOST_ADDRESS, false),
              "一键配网（搜索可用空闲IP）失败：本机没有可用的IPv4地址。");
}

TEST(Messages, AScanThatBrokeOffSaysWhyAndThatNothingIsListed) {
    using quorvex::ScanBreak;
    const struct {
        int result;
        ScanBreak broken;
        const char* message;
    } cases[] = {
        {QUORVEX_ERR_HOST_ADDRESS, ScanBreak::AdapterDown,
         "搜索可用空闲IP失败：搜索期间网卡断开，未列出任何地址。"},
        {QUORVEX_ERR_HOST_ADDRESS, ScanBreak::AddressLost,
         "搜索可用空闲IP失败：搜索期间网卡失去了本机IP地址，未列出任何地址。"},
        {QUORVEX_ERR_STARTUP, ScanBreak::ProbesNotStarted,
         "搜索可用空闲IP失败：无法启动全部探测线程（线程数受限？），未列出任何地址。"},
        {QUORVEX_ERR_SEND, ScanBreak::ProbesNotSent, "搜索可用空闲IP失败：ARP查询无法发送，未列出任何地址。"},
        {QUORVEX_ERR_STARTUP, ScanBreak::None, "搜索可用空闲IP失败：网络服务无法启动。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::scanFailureMessage(core::kSearchFreeCommand, c.result, false, c.broken), c.message);
}

struct PairingCase {
    std::size_t printers;
    std::size_t free;
    std::vector<core::Pairing> expected;
};

class PairInOrder : public ::testing::TestWithParam<PairingCase> {};

TEST_P(PairInOrder, PrinterITakesFreeAddressI) {
    // printer 1 cannot be addressed, wherever it stands
    const auto addressable = [](std::size_t i) { return i != 1; };
    EXPECT_EQ(core::pairInOrder(GetParam().printers, GetParam().free, addressable), GetParam().expected);
}

using P = core::Pairing;
INSTANTIATE_TEST_SUITE_P(
    Table, PairInOrder,
    ::testing::Values(PairingCase{0, 5, {}},
                      PairingCase{3, 0, {P::NoFreeAddress, P::NoFreeAddress, P::NoFreeAddress}},
                      PairingCase{3, 200, {P::Paired, P::NotAddressable, P::Paired}},
                      PairingCase{4, 2, {P::Paired, P::NotAddressable, P::NoFreeAddress, P::NoFreeAddress}}));

struct ManualCase {
    const char* gateway;
    const char* ip;
    const char* mask;
    bool accepted;
};

class ManualInput : public ::testing::TestWithParam<ManualCase> {};

TEST_P(ManualInput, AllGivenAndNoneBlank) {
    const ManualCase& c = GetParam();
    EXPECT_EQ(core::isValidManualInput(c.gateway, c.ip, c.mask), c.accepted)
        << c.gateway << " " << c.ip << " " << c.mask;
}

INSTANTIATE_TEST_SUITE_P(Table, ManualInput,
                         ::testing::Values(ManualCase{"198.51.100.1", "198.51.100.77", "255.255.255.0", true},
                                           ManualCase{"", "198.51.100.77", "255.255.255.0", false},
                                           ManualCase{"198.51.100.1", "", "255.255.255.0", false},
                                           ManualCase{"198.51.100.1", "198.51.100.77", "", false},
                                           ManualCase{"0.0.0.0", "198.51.100.77", "255.255.255.0", false},
                                           ManualCase{"198.51.100.1", "0.0.0.0", "255.255.255.0", false},
                                           ManualCase{"198.51.100.1", "198.51.100.77", "0.0.0.0", false},
                                           ManualCase{"10.0.0.0", "0.0.0.1", "0.0.0.255", true}));
