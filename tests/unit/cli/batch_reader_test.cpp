// What a batch file or a command-line target may hold: one table of inputs through the one
// reader and target parser, each with every problem it must give (or the targets it yields).
#include <gtest/gtest.h>

#include <sstream>

#include "fake_core.h"
#include "targets.h"

namespace quorvex::cli::testing {
namespace {

struct InputCase {
    std::string name;
    std::string input;
    std::vector<std::string> errors;  ///< "line: message", in order
    std::size_t targets = 0;
    std::size_t more = 0;  ///< problems beyond those listed
};

std::string rows(const std::string& row, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += row + "\n";
    return text;
}

const std::string kMacForm = " (six hexadecimal pairs joined by - or :)";
const std::string kBrokenQuoting =
    "broken quoting (a quoted field ends at its closing quote; \"\" inside stands for \")";

/// `text` as Notepad saves "Unicode": UTF-16 little-endian with its byte-order mark.
std::string utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::vector<InputCase> inputCases() {
    std::vector<std::string> tooMany;
    for (int line = 1; line <= 20; ++line)
        tooMany.push_back(std::to_string(line) + ": bad MAC address \"x\"" + kMacForm);
    std::vector<std::string> rowLimit = tooMany;
    rowLimit.push_back("4097: more than 4096 rows; the rest is not read");
    return {
        {"QuotedFields",
         "\"02-51-56-00-00-77\",\"203.0.113.77\"\n\"02-51-56-00-00-78\",203.0.113.78,\"255.255.255.0\",\"203."
         "0.113.1\"\n",
         {},
         2},
        {"QuotedCommaAndDoubledQuote",
         "\"02-51,56\",203.0.113.5\n\"02-51-56-00-00-01 \"\"x\"\"\",203.0.113.6\n",
         {"1: bad MAC address \"02-51,56\"" + kMacForm,
          "2: bad MAC address \"02-51-56-00-00-01 \"x\"\"" + kMacForm}},
        {"BrokenQuoting",
         "\"02-51-56-00-00-01,203.0.113.5\n02-51-56-00-00-02,\"203.0.113.6\"x\n",
         {"1: " + kBrokenQuoting, "2: " + kBrokenQuoting}},
        // Quotes stand only around a whole field; spaces around one are no part of it.
        {"QuotesOnlyAroundAWholeField",
         "02-51-56-00-00-01,203.0.\"113\".5\n02-51-56-00-00-02,\"203.0.113.6\"x\"7\"\n"
         " \"02-51-56-00-00-03\" ,\t\"203.0.113.7\" \n02-51-56-00-00-04,203.0.113.8,\"\",\"\"\n",
         {"1: " + kBrokenQuoting, "2: " + kBrokenQuoting},
         2},
        // A NUL byte ends no field early: the line is refused, not read up to it.
        {"ANulByteIsNamed",
         std::string("02-51-56-00-00-02,203.0.113.51\0x\n", 33),
         {"1: holds a NUL byte (UTF-16 text? save the file as UTF-8)"}},
        {"Utf16TextIsNamed",
         utf16("02-51-56-00-00-01,203.0.113.50\r\n"),
         {"1: holds a NUL byte (UTF-16 text? save the file as UTF-8)",
          "2: holds a NUL byte (UTF-16 text? save the file as UTF-8)"}},
        {"ByteOrderMarkHeaderAndCrlf", "\xEF\xBB\xBFmac,ip\r\n02-51-56-00-00-01,203.0.113.50\r\n", {}, 1},
        {"ByteOrderMarkWithoutHeader",
         "\xEF\xBB\xBF"
         "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51",
         {},
         2},
        {"LeadingZerosAreAmbiguous",
         "02-51-56-00-00-01,203.000.113.010\n02-51-56-00-00-02,203.0.113.5,255.255.255.00\n",
         {"1: bad address \"203.000.113.010\" (a part with a leading zero is ambiguous)",
          "2: bad subnet mask \"255.255.255.00\" (a part with a leading zero is ambiguous)"}},
        // Whether address, mask and gateway agree is the core's check, once the adapter is known.
        {"MaskAndGatewayAreOnlyRead",
         "02-51-56-00-00-01,203.0.113.50,255.0.255.0,255.255.255.255\n"
         "02-51-56-00-00-02,203.0.113.51,255.255.255.0,198.51.100.1\n",
         {},
         2},
        {"MacMustBeOnePrintersUnicastAddress",
         "FF-FF-FF-FF-FF-FF,203.0.113.50\n01-00-5E-00-00-01,203.0.113.51\n00-00-00-00-00-00,203.0.113.52\n"
         "02-00-00-00-00-00,203.0.113.53\n",
         {"1: MAC FF-FF-FF-FF-FF-FF is a group address, not one printer's",
          "2: MAC 01-00-5E-00-00-01 is a group address, not one printer's",
          "3: MAC 00-00-00-00-00-00 is no printer's"},
         1},
        {"ALongLineIsNamedNotEchoed",
         std::string(2000, 'x') + "\n02-51-56-00-00-01,203.0.113.50\n",
         {"1: longer than 1024 bytes"},
         1},
        {"ALongLineWithoutEnd", std::string(10 * 1024 * 1024, ','), {"1: longer than 1024 bytes"}},
        {"AFieldIsQuotedToFortyCharacters",
         "02-51-56-00-00-01," + std::string(100, '7') + "\n",
         {"1: bad address \"" + std::string(40, '7') + "...\""}},
        {"TwentyProblemsThenACount", rows("x,203.0.113.1", 25), tooMany, 0, 5},
        {"RowLimit", rows("x,203.0.113.1", 5000), rowLimit, 0, 4096 - 20},
        // Under a header that names both, a row fills mac, serial or both; one with both names one printer.
        {"MacSerialOrBothUnderAHeaderOfBoth",
         "mac,serial,ip,mask,gateway\n02-51-56-00-00-01,QVA1,203.0.113.50\n02-51-56-00-00-02,,203.0.113.51\n"
         ",QVA3,203.0.113.52,255.255.255.0\n02-51-56-00-00-04,QVA4,203.0.113.53,,203.0.113.1\n",
         {},
         4},
        {"MacAndSerialEachRepeatAnEarlierLine",
         "serial,ip,mac\nQVA1,203.0.113.50,02-51-56-00-00-01\n,203.0.113.51,02-51-56-00-00-01\n"
         "QVA1,203.0.113.52,\nQVA2,203.0.113.53,02-51-56-00-00-01\n",
         {"3: MAC 02-51-56-00-00-01 repeats line 2", "4: serial \"QVA1\" repeats line 2",
          "5: MAC 02-51-56-00-00-01 repeats line 2"},
         1},
        // Printers may share a serial: each line of MAC and serial names one of them.
        {"OneSerialWithEachOfTwoMacs",
         "mac,serial,ip\n02-51-56-00-00-01,QVA1,203.0.113.50\n02-51-56-00-00-02,QVA1,203.0.113.51\n"
         ",QVA1,203.0.113.52\n",
         {"4: serial \"QVA1\" repeats line 2"},
         2},
        {"MacAndSerialAreBothChecked",
         "mac,serial,ip\nx,QVA1,203.0.113.50\n02-51-56-00-00-02,QVA0123456789,203.0.113.51\n"
         ",,203.0.113.52\n",
         {"2: bad MAC address \"x\"" + kMacForm,
          "3: serial number \"QVA0123456789\" is longer than a printer's (10 characters)",
          "4: neither mac nor serial given"}},
        // Without a header the rows are mac,ip[,mask,gateway]: a serial there is no address.
        {"MacAndSerialNeedTheHeader", "02-51-56-00-00-01,QVA1,203.0.113.50\n", {"1: bad address \"QVA1\""}},
        {"BlankAndCommentLinesAreNoRows",
         rows("", 5000) + rows("# note", 5000) + "02-51-56-00-00-01,203.0.113.50\n",
         {},
         1},
    };
}

class BatchInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(BatchInput, GivesEveryProblemOrTheTargets) {
    const InputCase& c = GetParam();
    std::istringstream in(c.input);
    const BatchFile file = readBatchFile(in);
    std::vector<std::string> errors;
    for (const RowError& e : file.errors)
        errors.push_back(std::to_string(e.line) + ": " + e.message);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(file.targets.size(), c.targets);
    EXPECT_EQ(file.moreErrors, c.more);
}

INSTANTIATE_TEST_SUITE_P(Table, BatchInput, ::testing::ValuesIn(inputCases()),
                         [](const ::testing::TestParamInfo<InputCase>& row) { return row.param.name; });

TEST(BatchInput, ALineOfMacAndSerialNamesBoth) {
    std::istringstream in("ip,serial,mac\n203.0.113.50,QVA1,02:51:56:00:00:01\n203.0.113.51,QVA2,\n");
    const BatchFile file = readBatchFile(in);
    ASSERT_EQ(file.targets.size(), 2u);
    const Target& both = file.targets[0];
    EXPECT_EQ(both.mac, *MacAddress::parse("02-51-56-00-00-01"));
    EXPECT_EQ(both.serial, "QVA1");
    EXPECT_TRUE(both.macAndSerial);
    EXPECT_EQ(both.address, ip("203.0.113.50"));
    EXPECT_EQ(file.targets[1].serial, "QVA2");
    EXPECT_FALSE(file.targets[1].macAndSerial);
}

TEST(BatchInput, TheCommandLineTargetGoesThroughTheSameParser) {
    FakeCore core;
    const CliRun run = runWith(core, {"assign", "01-00-5E-00-00-01", "203.0.113.50"});
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(run.err,
              "quorvex-cli: MAC 01-00-5E-00-00-01 is a group address, not one printer's (not sent)\n");
    const CliRun gateway = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50", "--mask",
                                          "255.255.255.0", "--gateway", "203.0.113.050"});
    EXPECT_EQ(
        gateway.err,
        "quorvex-cli: bad gateway \"203.0.113.050\" (a part with a leading zero is ambiguous) (not sent)\n");
    EXPECT_TRUE(core.sentNothing());
}

TEST(BatchInput, AGatewayWithTheAdaptersMaskIsCheckedOnceTheAdapterIsKnown) {
    FakeCore core;
    const CliRun run =
        runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50", "--gateway", "198.51.100.1"});
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(run.err, "quorvex-cli: gateway 198.51.100.1 is outside 203.0.113.0/24 (not sent)\n");
    EXPECT_TRUE(core.sentNothing());
}

TEST(BatchInput, TheCliListsTwentyProblemsAndCountsTheRest) {
    FakeCore core;
    const CliRun run = runWith(core, {"batch", "-"}, rows("x,203.0.113.1", 23));
    EXPECT_EQ(run.code, code(ExitCode::InvalidInput));
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.back(), "quorvex-cli: ... and 3 more");
    const auto body =
        nlohmann::json::parse(runWith(core, {"batch", "-", "--json"}, rows("x,203.0.113.1", 23)).out);
    EXPECT_EQ(body["errors"].size(), 20u);
    EXPECT_EQ(body["more_errors"], 3);
}

}  // namespace
}  // namespace quorvex::cli::testing
