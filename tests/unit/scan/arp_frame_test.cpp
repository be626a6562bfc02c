// ARP packets against exact bytes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/arp_frame.h"

namespace quorvex::platform::arp {
namespace {

constexpr MacAddress kPcMac{{0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a}};
constexpr Ipv4Address kPc{{203, 0, 113, 10}};

TEST(ArpFrame, RequestBytes) {
    const auto request = encodeRequest(kPcMac, kPc, Ipv4Address{{203, 0, 113, 77}});
    const std::vector<std::uint8_t> expected = {
        0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x01,            // Ethernet, IPv4, request
        0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a, 203,  0,    113, 10,   // sender
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 203,  0,    113, 77};  // target
    ASSERT_EQ(request.size(), 46u);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.begin() + 28), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 28, request.end()),
              std::vector<std::uint8_t>(18, 0));
}

TEST(ArpFrame, DecodesARepliesAndRequestsOnly) {
    std::vector<std::uint8_t> reply = {0x00, 0x01, 0x08, 0x00, 6,   4, 0x00, 0x02, 0x02, 0x11,
                                       0x22, 0x33, 0x44, 0x55, 203, 0, 113,  1,    0x02, 0x00,
                                       0x5e, 0x10, 0x00, 0x0a, 203, 0, 113,  10};
    const std::optional<Packet> packet = decode(reply);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->operation, Operation::Reply);
    EXPECT_EQ(packet->senderMac, (MacAddress{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}}));
    EXPECT_EQ(packet->senderAddress, (Ipv4Address{{203, 0, 113, 1}}));
    EXPECT_EQ(packet->targetMac, kPcMac);
    EXPECT_EQ(packet->targetAddress, kPc);

    const auto request = encodeRequest(kPcMac, kPc, Ipv4Address{{203, 0, 113, 77}});
    EXPECT_EQ(decode(request)->operation, Operation::Request);

    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    for (const Case& c : std::vector<Case>{{"hardware type", 1, 6},
                                           {"protocol type", 2, 0x86},
                                           {"hardware length", 4, 8},
                                           {"protocol length", 5, 16},
                                           {"operation", 7, 3}}) {
        std::vector<std::uint8_t> bad = reply;
        bad[c.at] = c.value;
        EXPECT_FALSE(decode(bad)) << c.name;
    }
    EXPECT_FALSE(decode(std::span(reply).first(27))) << "short";
}

}  // namespace
}  // namespace quorvex::platform::arp
