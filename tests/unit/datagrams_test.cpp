// Wire formats against exact bytes, and the hexadecimal rule of the MAC conversion.
#include "datagrams.h"

#include <gtest/gtest.h>

#include <vector>

#include "quorvex/assignment.h"

namespace quorvex {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(InfoRequest, IsThirteenBytesWithTagAndLength) {
    const wire::InfoRequest request = wire::encodeInfoRequest();
    const std::vector<std::uint8_t> expected = {'Z', 'M', 'R', 'Q',  '-',  'I', 'n',
                                                'f', 'o', 'r', 0x00, 0x00, 0x0D};
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()), expected);
    EXPECT_TRUE(wire::isInfoRequest(request));
    EXPECT_FALSE(wire::isInfoRequest(std::span(request).first(12)));
}

TEST(SetAddressRequest, CarriesAddressMaskAndGatewayInOrder) {
    wire::SetAddressRequest request;
    request.mac = wire::macFieldFromText("00-1A-2B-3C-4D-5E");
    request.address = wire::octetsFromText("192.168.1.20");
    request.mask = Ipv4Address{{255, 255, 255, 0}};
    request.gateway = Ipv4Address{{192, 168, 1, 1}};
    const wire::SetAddressDatagram datagram = wire::encodeSetAddressRequest(request);
    const std::vector<std::uint8_t> expected = {'Z',  'M',  'R',  'Q',  0x2D, 0x00, 0x1A, 0x2B, 0x3C,
                                                0x4D, 0x5E, 0xC0, 0xA8, 0x01, 0x14, 0xFF, 0xFF, 0xFF,
                                                0x00, 0xC0, 0xA8, 0x01, 0x01, 0x00, 0x19};
    EXPECT_EQ(std::vector<std::uint8_t>(datagram.begin(), datagram.end()), expected);

    const std::optional<wire::SetAddressRequest> decoded = wire::decodeSetAddressRequest(datagram);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->mac, request.mac);
    EXPECT_EQ(decoded->address, request.address);
    EXPECT_EQ(decoded->mask, request.mask);
    EXPECT_EQ(decoded->gateway, request.gateway);
}

TEST(SetAddressRequest, DecodeRejectsWrongLengthOrTags) {
    const wire::SetAddressDatagram good = wire::encodeSetAddressRequest({});
    std::vector<std::uint8_t> shortened(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> badTag(good.begin(), good.end());
    badTag[0] = 'X';
    std::vector<std::uint8_t> badLength(good.begin(), good.end());
    badLength[24] = 0x18;
    EXPECT_FALSE(wire::decodeSetAddressRequest(shortened));
    EXPECT_FALSE(wire::decodeSetAddressRequest(badTag));
    EXPECT_FALSE(wire::decodeSetAddressRequest(badLength));
}

struct OctetCase {
    const char* text;
    std::array<std::uint8_t, 4> octets;
};

TEST(OctetsFromText, TakesEachPartsLowEightBits) {
    const std::vector<OctetCase> cases = {
        {"10.0.0.100", {0x0A, 0x00, 0x00, 0x64}},
        {"10.0.0.99", {0x0A, 0x00, 0x00, 0x63}},
        {"192.168.1", {0xC0, 0xA8, 0x01, 0x00}},  // three parts
        {"1.2.3.4.5.6", {1, 2, 3, 4}},            // after a fourth "."
        {"1..3.4", {1, 0, 3, 4}},                 // empty part
        {"300.256.0.1", {44, 0, 0, 1}},           // low eight bits
        {"99999999999999999999.1.1.1", {0xFF, 1, 1, 1}},
        {"-1.7x.x.", {0xFF, 7, 0, 0}},  // as atoi reads them
        {"", {0, 0, 0, 0}},
    };
    for (const OctetCase& c : cases)
        EXPECT_EQ(wire::octetsFromText(c.text), c.octets) << c.text;
}

TEST(InfoReply, TakesMacAndSerialFromTheirOffsets) {
    std::string datagram = "00-1A-2B-3C-4D-5E";
    datagram += std::string("\0\0\0\0\0\0\0\0\0\0\0\0", 12);  // zero bytes between 17 and 28
    datagram += "SN12345678tail";
    const wire::InfoReply reply = wire::decodeInfoReply(bytes(datagram));
    EXPECT_EQ(reply.mac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(reply.serial, "SN12345678");
}

TEST(InfoReply, ShortAndOddDatagramsGiveWhatTheyHold) {
    struct Case {
        std::string datagram;
        std::string mac;
        std::string serial;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"00-1A", "00-1A", ""},
        {std::string("AB\0CDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 37), "AB", "23456789"},  // ends at 37
        {std::string(40, 'x'), std::string(17, 'x'), std::string(10, 'x')},
        {std::string(29, 'm') + std::string("S\0N", 3), std::string(17, 'm'), "S"},  // zero inside serial
    };
    for (const Case& c : cases) {
        const wire::InfoReply reply = wire::decodeInfoReply(bytes(c.datagram));
        EXPECT_EQ(reply.mac, c.mac) << c.datagram.size();
        EXPECT_EQ(reply.serial, c.serial) << c.datagram.size();
    }
}

TEST(InfoReply, EncodeIsTheInverseForFullFields) {
    const std::uint8_t filler[12] = {1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::uint8_t trailer[3] = {0xAA, 0xBB, 0xCC};
    const std::string datagram = wire::encodeInfoReply("00-1A-2B-3C-4D-5E", "ABCDEFGHIJ", filler, trailer);
    ASSERT_EQ(datagram.size(), 42u);
    const wire::InfoReply reply = wire::decodeInfoReply(bytes(datagram));
    EXPECT_EQ(reply.mac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(reply.serial, "ABCDEFGHIJ");
}

TEST(ReplyText, EndsAtFirstZeroAndKeysOnSeventeenCharacters) {
    EXPECT_EQ(wire::decodeReplyText(bytes(std::string("abc\0def", 7))), "abc");
    EXPECT_EQ(wire::decodeReplyText(bytes("no terminator")), "no terminator");
    EXPECT_EQ(wire::answerKey("00-1A-2B-3C-4D-5E set ok"), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(wire::answerKey("short"), "short");
}

struct HexCase {
    const char* text;
    int result;
    std::vector<std::uint8_t> bytes;
};

TEST(Str2Hex, FollowsTheDigitRule) {
    const std::vector<HexCase> cases = {
        {"001122334455", 6, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"A", 1, {0x0A}},
        {"0G", -1, {}},
        {"aBcD", 2, {0xAB, 0xCD}},
        {"12 3 45", 3, {0x12, 0x03, 0x45}},  // a digit before a space stands alone
        {"\r\n12\n34", 2, {0x12, 0x34}},
        {"12G4", -1, {0x12}},  // bytes before the failure stay
        {"", 0, {}},
    };
    for (const HexCase& c : cases) {
        std::uint8_t out[16] = {};
        const int result = str2Hex(c.text, out, sizeof out);
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.bytes.size()), c.bytes) << c.text;
    }
}

TEST(Str2Hex, NeverWritesPastItsCapacity) {
    std::uint8_t out[8] = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(str2Hex("0011223344556677", out, 4), 4);
    EXPECT_EQ(out[3], 0x33);
    EXPECT_EQ(out[4], 0xEE);
}

TEST(HexChar, ValueOrSixteen) {
    const std::vector<std::pair<char, int>> cases = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10},
                                                     {'f', 15}, {'G', 16}, {'g', 16}, {' ', 16}, {'-', 16}};
    for (const auto& [digit, value] : cases)
        EXPECT_EQ(hexChar(digit), value) << digit;
}

TEST(MacField, DropsSeparatorsAndZeroFillsWhatIsMissing) {
    using Mac = std::array<std::uint8_t, 6>;
    EXPECT_EQ(wire::macFieldFromText("00-1A-2B-3C-4D-5E"), (Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(wire::macFieldFromText("00-1A-2B"), (Mac{0x00, 0x1A, 0x2B, 0, 0, 0}));
    EXPECT_EQ(wire::macFieldFromText("00-1A-ZZ-3C-4D-5E"), (Mac{0x00, 0x1A, 0, 0, 0, 0}));
    EXPECT_EQ(wire::macFieldFromText("00-11-22-33-44-55-66-77"), (Mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

TEST(ParamFromText, InvalidTextIsAllOnes) {
    EXPECT_EQ(wire::paramFromText("255.255.0.0"), (Ipv4Address{{255, 255, 0, 0}}));
    EXPECT_EQ(wire::paramFromText("not a mask"), kLimitedBroadcast);
    EXPECT_EQ(wire::paramFromText("1.2.3"), kLimitedBroadcast);
    EXPECT_EQ(wire::paramFromText(""), kLimitedBroadcast);
}

TEST(Addresses, ParseStrictlyAndPrintCanonically) {
    EXPECT_EQ(Ipv4Address::parse("203.0.113.10"), (Ipv4Address{{203, 0, 113, 10}}));
    EXPECT_EQ(Ipv4Address::parse("0.0.0.0"), Ipv4Address{});
    for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.", " 1.2.3.4", "1.2.3.4x", "1..2.3", "0001.2.3.4",
                            "203.0.113.010", "203.000.113.1", "01.2.3.4"})
        EXPECT_FALSE(Ipv4Address::parse(bad)) << bad;
    for (const char* text : {"00-1a-2b-3c-4d-5e", "00:1A:2B:3C:4D:5E", "001A2B3C4D5E"}) {
        const std::optional<MacAddress> mac = MacAddress::parse(text);
        ASSERT_TRUE(mac) << text;
        EXPECT_EQ(mac->toString(), "00-1A-2B-3C-4D-5E");
    }
    for (const char* bad : {"00-1A-2B-3C-4D", "00-1A:2B-3C-4D-5E", "00-1A-2B-3C-4D-5G", "001A2B3C4D5"})
        EXPECT_FALSE(MacAddress::parse(bad)) << bad;
}

}  // namespace
}  // namespace quorvex
