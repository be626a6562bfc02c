// discover and free list what the lab holds, in each form; a busy local port and an unknown
// interface are named in words.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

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

// The map names every address of the lab's /24 as the scan, the discovery and the adapter see it.
TEST(CliSurvey, FreeMapNamesEachAddressOfTheSubnet) {
    const Cli asJson = cli({"free", "--map", "--json"});
    ASSERT_EQ(asJson.code, 0) << asJson.err;
    const json body = parsed(asJson);
    const std::set<std::string> silent = lab::listWords(lab::current().value("LAB_SILENT"));
    std::map<std::string, std::string> printers;  // address -> serial
    for (const Printer& p : lab::current().printers)
        if (p.segment == "local") printers[p.address] = p.serial;
    const std::string gateway = body["local"]["gateway"].get<std::string>();
    const json& cells = body["map"]["addresses"];
    ASSERT_EQ(cells.size(), 256u);
    for (int host = 0; host < 256; ++host) {
        const std::string address = "203.0.113." + std::to_string(host);
        std::string expected = "host";
        if (host == 0 || host == 255)
            expected = "network-or-broadcast";
        else if (address == lab::current().value("LAB_PC_ADDRESS"))
            expected = "pc";
        else if (address == gateway)
            expected = "gateway";
        else if (printers.count(address))
            expected = "printer";
        else if (silent.count(address))
            expected = "free";
        EXPECT_EQ(cells[host]["address"], address);
        EXPECT_EQ(cells[host]["state"], expected) << address;
        if (expected == "printer") {
            EXPECT_EQ(cells[host]["serial"], printers[address]) << address;
        }
    }

    const Cli text = cli({"free", "--map"});
    ASSERT_EQ(text.code, 0) << text.err;
    std::istringstream lines(text.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "203.0.113.0/24, 256 addresses");
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 18), "203.0.113.0     #G") << line;  // no terminal: no colour
    EXPECT_EQ(line.size(), 16u + 32 + 3);
    EXPECT_EQ(text.out.find('\033'), std::string::npos);
    EXPECT_NE(text.out.find("P printer " + std::to_string(printers.size())), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(". free " + std::to_string(silent.size())), std::string::npos) << text.out;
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

}  // namespace
