// discover over the scripted core: the table, JSON and CSV, what the reading skipped, no printer.
#include <gtest/gtest.h>

#include "fake_core.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

TEST(Discover, ListsEveryPrinterInAnswerOrderUpToTheCap) {
    FakeCore core;
    for (int n = 40; n >= 1; --n)
        core.printers.push_back(printer(n, "203.0.113." + std::to_string(100 + n)));
    const CliRun table = runWith(core, {"discover"});
    EXPECT_EQ(table.code, 0);
    std::istringstream lines(table.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "SERIAL      MAC                ADDRESS");
    std::getline(lines, line);
    EXPECT_EQ(line, "QVL0000040  02-51-56-00-00-28  203.0.113.140");
    int rows = 1;
    while (std::getline(lines, line))
        ++rows;
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(core.discoverOptions[0].capacity, kDefaultAnswerCap);

    const json body = json::parse(runWith(core, {"discover", "--json"}).out);
    ASSERT_EQ(body["printers"].size(), 40u);
    EXPECT_EQ(body["printers"][39],
              (json{{"serial", "QVL0000001"}, {"mac", "02-51-56-00-00-01"}, {"address", "203.0.113.101"}}));
    EXPECT_EQ(body["local"]["interface"], "eth0");
}

TEST(Discover, WarnsAboutWhatTheReadingSkippedOrLeftOut) {
    FakeCore core;
    core.printers.push_back(printer(1, "203.0.113.20"));
    core.discoverListening.skipped = {{ListenReport::Skip::Empty, ip("203.0.113.200"), 20000},
                                      {ListenReport::Skip::Oversize, ip("203.0.113.201"), 1},
                                      {ListenReport::Skip::Empty, Ipv4Address{}, 7}};
    core.discoverListening.beyondCapacity = 12;
    core.discoverListening.cutShort = true;
    const CliRun run = runWith(core, {"discover"});
    EXPECT_EQ(run.code, 0);
    for (const char* warning :
         {"quorvex-cli: warning: ignored 20000 empty datagrams from 203.0.113.200\n",
          "quorvex-cli: warning: ignored 1 datagram over 1024 bytes from 203.0.113.201\n",
          "quorvex-cli: warning: ignored 7 empty datagrams from further senders\n",
          "the cap on printers was reached; 12 further answers were not stored",
          "the reading stopped 250 ms after the listening window"})
        EXPECT_NE(run.err.find(warning), std::string::npos) << warning << " in " << run.err;
    EXPECT_NE(run.out.find("QVL0000001"), std::string::npos) << "the printers are listed all the same";
}

TEST(Discover, PrinterBytesThatAreNotUtf8AreShownEscapedInEveryForm) {
    FakeCore core;
    // A GBK serial ("打印" is B4 F2 D3 A1), one with a lone high byte, one with a comma and quote.
    core.printers = {makePrinter("02-51-56-00-00-01", "\xB4\xF2\xD3\xA1QV01", "203.0.113.20"),
                     makePrinter("02-51-56-00-00-02", "QV\xFF", "203.0.113.21"),
                     makePrinter("02-51-56-00-00-03", "QV,\"3\"\r", "203.0.113.22")};
    const CliRun table = runWith(core, {"discover"});
    EXPECT_NE(table.out.find("\\xB4\\xF2\\xD3\\xA1QV01"), std::string::npos);
    EXPECT_NE(table.out.find("QV,\"3\"\\x0D"), std::string::npos);

    const CliRun asJson = runWith(core, {"discover", "--json"});
    EXPECT_EQ(asJson.code, 0);
    const json body = json::parse(asJson.out);
    EXPECT_EQ(body["printers"][1]["serial"], "QV\\xFF");

    const CliRun csv = runWith(core, {"discover", "--csv"});
    EXPECT_EQ(csv.out,
              "serial,mac,address\n"
              "\\xB4\\xF2\\xD3\\xA1QV01,02-51-56-00-00-01,203.0.113.20\n"
              "QV\\xFF,02-51-56-00-00-02,203.0.113.21\n"
              "\"QV,\"\"3\"\"\\x0D\",02-51-56-00-00-03,203.0.113.22\n");
}

TEST(Discover, NoPrinterIsANoteAndSuccess) {
    FakeCore core;
    const CliRun run = runWith(core, {"discover"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvex-cli: note: no printer answered on eth0 (203.0.113.10)\n");
}

}  // namespace
}  // namespace quorvex::cli::testing
