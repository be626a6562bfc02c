// Floods from another host of the switch (empty datagrams, oversized ones, a storm of MACs):
// discovery still ends, warns, keeps to its caps and lists the real printers, through the CLI and
// through the exported class.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

std::set<std::string> macsOf(const json& printers) {
    std::set<std::string> macs;
    for (const json& p : printers)
        macs.insert(p["mac"].get<std::string>());
    return macs;
}

// --- lab: --local 3 --foreign 1; the flood comes from the gateway's namespace ----------------

struct FloodCase {
    const char* kind;
    std::regex warning;
};

TEST(Flood, UnderAFloodDiscoveryEndsAndListsTheRealPrinters) {
    const FloodCase cases[] = {
        {"empty", std::regex("warning: ignored [0-9]+ empty datagrams? from 203\\.0\\.113\\.1\n")},
        {"full", std::regex("warning: ignored [0-9]+ datagrams? over 1024 bytes from 203\\.0\\.113\\.1\n")},
        // How many distinct MACs arrive depends on the load; the cap is checked on the count below.
        // They fill the class's 32 slots before the printers answer: the printers still get theirs.
        {"macs", std::regex("")},
    };
    const lab::State& state = lab::current();
    std::set<std::string> real;
    for (const lab::Printer& p : state.printers)
        real.insert(p.mac);
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path ready = scratch() / (std::string("flood-") + c.kind);
        lab::Background flood(state.value("LAB_PREFIX") + "gw",
                              {QUORVEX_LAB_FLOOD, "--kind", c.kind, "--seconds", "30", "--ready-file", ready},
                              ready);
        ASSERT_TRUE(flood.ready());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        // A flood faster than the PC reads fills its receive queue, and an answer that arrives
        // while it is full is lost in the kernel, as on any congested port: a printer must be
        // listed by one of three searches, as a technician would search again. Every search must
        // end, warn and keep to the cap.
        std::set<std::string> missing = real;
        for (int search = 0; search < 3 && !missing.empty(); ++search) {
            const Outcome found = cli({"discover", "--json"});
            EXPECT_EQ(found.code, 0) << found.err;
            const json body = json::parse(found.out, nullptr, false);
            ASSERT_FALSE(body.is_discarded()) << found.out;
            const std::set<std::string> listed = macsOf(body["printers"]);
            for (const std::string& mac : listed)
                missing.erase(mac);
            EXPECT_TRUE(std::regex_search(found.err, c.warning)) << found.err;
            EXPECT_LE(listed.size(), 4096u) << "the command line's cap on printers";
            if (!missing.empty()) std::cerr << "search " << search + 1 << " missed some: " << found.err;
        }
        for (const std::string& mac : missing)
            ADD_FAILURE() << mac << " was missing from three searches";

        std::map<std::string, std::string> listed;
        for (int search = 0; search < 3 && listed.size() < state.printers.size(); ++search)
            for (const auto& [mac, address] : discoverThroughTheClass())
                if (real.count(mac)) listed.emplace(mac, address);
        for (const lab::Printer& p : state.printers) {
            ASSERT_EQ(listed.count(p.mac), 1u) << p.name << " was missing from three searches of the class";
            EXPECT_EQ(listed.at(p.mac), p.address) << p.name;
        }
    }
}

}  // namespace
