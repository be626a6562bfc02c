// The simulator's answering logic, fed directly: what each fault mode sends, which set-address
// requests it obeys, and that no input (short, wrong tag, garbage, mutated requests) makes it
// answer or crash.
#include <gtest/gtest.h>

#include <random>

#include "datagrams.h"
#include "printer.h"

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;

PrinterConfig printer(Fault fault = Fault::Normal) {
    PrinterConfig p;
    p.name = "p1";
    p.mac = "02-51-56-00-00-01";
    p.serial = "QVL0000001";
    p.address = *Ipv4Address::parse("203.0.113.20");
    p.fault = fault;
    p.lateBy = 800ms;
    return p;
}

std::vector<std::uint8_t> infoRequest() {
    const wire::InfoRequest r = wire::encodeInfoRequest();
    return {r.begin(), r.end()};
}

std::vector<std::uint8_t> setRequest(std::string_view mac, std::string_view address,
                                     std::string_view mask = "255.255.255.0",
                                     std::string_view gateway = "203.0.113.1") {
    wire::SetAddressRequest r;
    r.mac = wire::macFieldFromText(mac);
    r.address = wire::octetsFromText(address);
    r.mask = wire::paramFromText(mask);
    r.gateway = wire::paramFromText(gateway);
    const wire::SetAddressDatagram d = wire::encodeSetAddressRequest(r);
    return {d.begin(), d.end()};
}

TEST(SimulatorAnswers, InformationReplyCarriesTheFieldsAtTheirOffsets) {
    const Response r = respond(printer(), infoRequest());
    ASSERT_EQ(r.answers.size(), 1u);
    const std::vector<std::uint8_t>& bytes = r.answers[0].bytes;
    ASSERT_GT(bytes.size(), 39u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "02-51-56-00-00-01");
    EXPECT_NE(std::find(bytes.begin() + 17, bytes.begin() + 29, 0), bytes.begin() + 29)
        << "a zero byte in 17..28";
    EXPECT_EQ(std::string(bytes.begin() + 29, bytes.begin() + 39), "QVL0000001");
    const wire::InfoReply decoded = wire::decodeInfoReply(bytes);
    EXPECT_EQ(decoded.mac, "02-51-56-00-00-01");
    EXPECT_EQ(decoded.serial, "QVL0000001");
    EXPECT_FALSE(r.move);
}

TEST(SimulatorAnswers, EachFaultModeShapesTheInformationReply) {
    struct Case {
        Fault fault;
        std::size_t answers;
        std::size_t minSize, maxSize;
        std::chrono::milliseconds delay;
        bool broadcast = false;
    };
    const Case cases[] = {
        {Fault::Normal, 1, 40, 1024, 0ms},     {Fault::Twice, 2, 40, 1024, 0ms},
        {Fault::Late, 1, 40, 1024, 800ms},     {Fault::Zero, 1, 0, 0, 0ms},
        {Fault::Oversize, 1, 1025, 4096, 0ms}, {Fault::Truncated, 1, 18, 28, 0ms},
        {Fault::Silent, 0, 0, 0, 0ms},         {Fault::Broadcast, 1, 40, 1024, 0ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        const Response r = respond(printer(c.fault), infoRequest());
        ASSERT_EQ(r.answers.size(), c.answers);
        for (const Response::Answer& a : r.answers) {
            EXPECT_GE(a.bytes.size(), c.minSize);
            EXPECT_LE(a.bytes.size(), c.maxSize);
            EXPECT_EQ(a.delay, c.delay);
            EXPECT_EQ(a.broadcast, c.broadcast);
        }
    }
}

TEST(SimulatorAnswers, SetAddressIsObeyedOnlyForItsOwnMac) {
    struct Case {
        const char* what;
        Fault fault;
        std::vector<std::uint8_t> request;
        bool answers;
        bool moves;
    };
    const Case cases[] = {
        {"own MAC", Fault::Normal, setRequest("02-51-56-00-00-01", "203.0.113.120"), true, true},
        {"own MAC, into the foreign segment", Fault::Normal, setRequest("02-51-56-00-00-01", "198.51.100.7"),
         true, true},
        {"another MAC", Fault::Normal, setRequest("02-51-56-00-00-02", "203.0.113.120"), false, false},
        {"outside the lab", Fault::Normal, setRequest("02-51-56-00-00-01", "10.0.0.100"), true, false},
        {"silent", Fault::Silent, setRequest("02-51-56-00-00-01", "203.0.113.120"), false, false},
        {"late still moves", Fault::Late, setRequest("02-51-56-00-00-01", "203.0.113.120"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Response r = respond(printer(c.fault), c.request);
        EXPECT_EQ(!r.answers.empty(), c.answers);
        EXPECT_EQ(r.move.has_value(), c.moves);
        if (c.answers && c.fault == Fault::Normal) {
            const std::string text(r.answers[0].bytes.begin(), r.answers[0].bytes.end());
            EXPECT_EQ(text.substr(0, 17), "02-51-56-00-00-01");
            EXPECT_LE(text.size(), 45u);
        }
    }
    const Response r =
        respond(printer(), setRequest("02-51-56-00-00-01", "203.0.113.99", "255.255.0.0", "203.0.113.254"));
    ASSERT_TRUE(r.move);
    EXPECT_EQ(r.move->address.toString(), "203.0.113.99");
    EXPECT_EQ(r.move->prefix, 16);
    EXPECT_EQ(r.move->mask.toString(), "255.255.0.0");
    EXPECT_EQ(r.move->gateway.toString(), "203.0.113.254");
}

// Random bytes and mutations of the two valid requests: nothing but an exact request is
// answered, and nothing crashes (the sanitizer build checks the memory accesses).
TEST(SimulatorRobustness, GarbageAndMutatedRequestsAreIgnored) {
    std::mt19937 random(20261215);
    const std::vector<std::uint8_t> valid[] = {infoRequest(),
                                               setRequest("02-51-56-00-00-01", "203.0.113.120")};
    const Fault faults[] = {Fault::Normal, Fault::Twice, Fault::Oversize, Fault::Truncated};
    for (int round = 0; round < 50000; ++round) {
        std::vector<std::uint8_t> datagram;
        const int kind = round % 4;
        if (kind == 0) {  // pure noise, including empty and long datagrams
            datagram.resize(random() % (round % 100 == 0 ? 3000 : 64));
            for (auto& b : datagram)
                b = static_cast<std::uint8_t>(random());
        } else {
            datagram = valid[random() % 2];
            if (kind == 1) {  // one byte changed
                datagram[random() % datagram.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            } else if (kind == 2) {  // cut short
                datagram.resize(random() % datagram.size());
            } else {  // extended
                datagram.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        const bool exact = datagram == valid[0] || datagram == valid[1];
        const bool otherMac = datagram.size() == 25 && datagram != valid[1] &&
                              wire::decodeSetAddressRequest(datagram).has_value();
        const Response r = respond(printer(faults[round % 4]), datagram);
        if (!exact && !otherMac) {
            ASSERT_TRUE(r.answers.empty()) << hexText(datagram);
            ASSERT_FALSE(r.move) << hexText(datagram);
        }
    }
}

TEST(SimulatorConfig, PrinterConfigsAreCheckedWithAReason) {
    std::string error;
    const auto good = parsePrinterConfig(
        "name=p7,mac=02-51-56-00-00-07,serial=QVL0000007,address=198.51.100.9/25,fault=late:950", error);
    ASSERT_TRUE(good) << error;
    EXPECT_EQ(good->address.toString(), "198.51.100.9");
    EXPECT_EQ(good->prefix, 25);
    EXPECT_EQ(good->fault, Fault::Late);
    EXPECT_EQ(good->lateBy, 950ms);

    const char* bad[] = {
        "",
        "name=p1",
        "name=p1,mac=02-51-56-00-00-01,serial=S,address=203.0.113.300/24",
        "name=p1,mac=02-51-56-00-00-01,serial=S,address=203.0.113.3/33",
        "name=p1,mac=02-51-56-00-01,serial=S,address=203.0.113.3",
        "name=p1,mac=02-51-56-00-00-0G,serial=S,address=203.0.113.3",
        "name=p1,mac=02-51-56-00-00-01,serial=ELEVENCHARS,address=203.0.113.3",
        "name=p1,mac=02-51-56-00-00-01,serial=S,address=203.0.113.3,fault=sometimes",
        "name=p1,mac=02-51-56-00-00-01,serial=S,address=203.0.113.3,fault=late:-5",
        "name=p1,mac=02-51-56-00-00-01,serial=S,address=203.0.113.3,colour=red",
        "name=p1,mac=02-51-56-00-00-01,serial=S,address",
    };
    for (const char* text : bad) {
        error.clear();
        EXPECT_FALSE(parsePrinterConfig(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SimulatorConfig, MaskPrefixAndLabRange) {
    EXPECT_EQ(prefixLength(*Ipv4Address::parse("255.255.255.0")), 24);
    EXPECT_EQ(prefixLength(*Ipv4Address::parse("255.255.255.255")), 32);
    EXPECT_EQ(prefixLength(*Ipv4Address::parse("0.0.0.0")), 0);
    EXPECT_EQ(prefixLength(*Ipv4Address::parse("255.0.255.0")), 8);
    EXPECT_TRUE(isLabAddress(*Ipv4Address::parse("203.0.113.1")));
    EXPECT_TRUE(isLabAddress(*Ipv4Address::parse("198.51.100.254")));
    EXPECT_FALSE(isLabAddress(*Ipv4Address::parse("203.0.113.255")));
    EXPECT_FALSE(isLabAddress(*Ipv4Address::parse("192.168.1.20")));
}

}  // namespace
}  // namespace quorvex::sim
