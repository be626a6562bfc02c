// batch over the scripted core: request batches by mask and gateway, the report of each line,
// replies filed by the MAC they name, a send failure.
#include <gtest/gtest.h>

#include "fake_core.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

class Batch : public ::testing::Test {
  protected:
    void SetUp() override {
        core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21"), printer(3, "203.0.113.22"),
                         printer(4, "198.51.100.20")};
        core.printers[1].moves = false;                             // replies, stays
        core.printers[2].moves = core.printers[2].replies = false;  // silent
    }
    FakeCore core;
};

TEST_F(Batch, GroupsByMaskAndGatewayAndReportsEachLine) {
    const CliRun run = runWith(core, {"batch", "-", "--json"},
                               "mac,ip,mask,gateway\n"
                               "02-51-56-00-00-01,203.0.113.50\n"
                               "02:51:56:00:00:04,198.51.100.50,255.255.255.0,198.51.100.1\n"
                               "02-51-56-00-00-02,203.0.113.51,,\n"
                               "02-51-56-00-00-03,203.0.113.52\n");
    EXPECT_EQ(run.code, code(ExitCode::NotConfirmed)) << run.err;
    ASSERT_GE(core.assignCalls.size(), 2u);
    EXPECT_EQ(core.assignCalls[0].second.params->gateway, ip("203.0.113.1"));
    ASSERT_EQ(core.assignCalls[0].first.size(), 3u);
    EXPECT_EQ(core.assignCalls[0].first[1].mac, *MacAddress::parse("02-51-56-00-00-02"));
    ASSERT_TRUE(core.assignCalls[1].second.params);
    EXPECT_EQ(core.assignCalls[1].second.params->gateway, ip("198.51.100.1"));
    EXPECT_EQ(core.assignCalls[1].first[0].mac, *MacAddress::parse("02-51-56-00-00-04"));

    const json body = json::parse(run.out);
    EXPECT_EQ(body["confirmed"], 2);
    EXPECT_EQ(body["total"], 4);
    std::vector<std::pair<int, std::string>> statuses;
    for (const json& row : body["results"])
        statuses.push_back({row["line"], row["status"]});
    EXPECT_EQ(statuses,
              (std::vector<std::pair<int, std::string>>{
                  {2, "confirmed"}, {3, "confirmed"}, {4, "replied_not_confirmed"}, {5, "no_answer"}}));
    EXPECT_EQ(body["results"][1]["mask"], "255.255.255.0");
    EXPECT_EQ(body["results"][2]["reply"], "02-51-56-00-00-02 ADDRESS SET 203.0.113.51");
    EXPECT_EQ(body["results"][3]["reply"], nullptr);
}

TEST_F(Batch, AllConfirmedIsSuccessAndTheTableShowsLines) {
    const CliRun run =
        runWith(core, {"batch", "-"}, "02-51-56-00-00-01,203.0.113.50\n\n02-51-56-00-00-04,203.0.113.51\n");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "LINE  MAC                ADDRESS       STATUS     REPLY\n"
              "1     02-51-56-00-00-01  203.0.113.50  confirmed  02-51-56-00-00-01 ADDRESS SET 203.0.113.50\n"
              "3     02-51-56-00-00-04  203.0.113.51  confirmed  02-51-56-00-00-04 ADDRESS SET 203.0.113.51\n"
              "2 of 2 confirmed\n"
              "2 sent, 0 refused (not sent)\n");
}

TEST_F(Batch, RepliesInGbkAreShownEscapedAndCarriedExactlyInJson) {
    core.printers[0].reply = "02-51-56-00-00-01 \xC9\xE8\xD6\xC3\xB3\xC9\xB9\xA6";  // 设置成功
    core.printers[3].reply = "02-51-56-00-00-04 \xFF\xFE";
    const std::string csv = "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-04,203.0.113.51\n";
    const CliRun table = runWith(core, {"batch", "-"}, csv);
    EXPECT_NE(table.out.find("02-51-56-00-00-01 \\xC9\\xE8\\xD6\\xC3\\xB3\\xC9\\xB9\\xA6"),
              std::string::npos);

    const CliRun asJson = runWith(core, {"batch", "-", "--json"}, csv);
    const json body = json::parse(asJson.out);
    EXPECT_EQ(body["results"][0]["reply_hex"], "30322D35312D35362D30302D30302D303120C9E8D6C3B3C9B9A6");
    EXPECT_EQ(body["results"][1]["reply_hex"], "30322D35312D35362D30302D30302D303420FFFE");
    EXPECT_EQ(body["results"][1]["reply"], "02-51-56-00-00-04 \\xFF\\xFE");
}

// Another host sprays a rejection naming printer 1 and a text naming nobody at the reply port.
TEST_F(Batch, RepliesAreFiledByTheMacTheyNameAndATextNamingNoneIsAnOtherReply) {
    const std::string rejection = "02-51-56-00-00-01 ERROR: REJECTED, NOT SET";
    core.sprayedReplies = {rejection, "STRAY TEXT"};
    const CliRun run = runWith(core, {"batch", "-", "--json"},
                               "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-04,203.0.113.51\n");
    EXPECT_EQ(run.code, 0) << run.err;
    const json body = json::parse(run.out);
    const auto texts = [](const json& list) {
        std::vector<std::string> out;
        for (const json& reply : list)
            out.push_back(reply["reply"]);
        return out;
    };
    EXPECT_EQ(texts(body["results"][0]["replies"]),
              (std::vector<std::string>{"02-51-56-00-00-01 ADDRESS SET 203.0.113.50", rejection}));
    EXPECT_EQ(texts(body["results"][1]["replies"]),
              std::vector<std::string>{"02-51-56-00-00-04 ADDRESS SET 203.0.113.51"});
    EXPECT_EQ(texts(body["other_replies"]), std::vector<std::string>{"STRAY TEXT"});

    // one printer sent: still not its reply; the table shows every reply it sent
    const CliRun one = runWith(core, {"assign", "02-51-56-00-00-04", "203.0.113.52"});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.outLines()[1], "reply: 02-51-56-00-00-04 ADDRESS SET 203.0.113.52");
    EXPECT_EQ(one.out.find("STRAY"), std::string::npos) << one.out;
    const CliRun table = runWith(core, {"batch", "-"}, "02-51-56-00-00-01,203.0.113.53\n");
    EXPECT_NE(table.out.find("02-51-56-00-00-01 ADDRESS SET 203.0.113.53 | " + rejection), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("other reply: STRAY TEXT\n"), std::string::npos) << table.out;
}

TEST_F(Batch, ASendFailureStopsTheBatchAndNamesIt) {
    core.assignStatus = Status::BindFailed;
    core.assignError = std::make_error_code(std::errc::address_in_use);
    const CliRun run = runWith(core, {"batch", "-", "--json"}, "02-51-56-00-00-01,203.0.113.50\n");
    EXPECT_EQ(run.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(run.err, "quorvex-cli: could not bind local port 9110: another assignment is running\n");
    const json body = json::parse(run.out);
    EXPECT_EQ(body["results"][0]["status"], "not_sent");
}

}  // namespace
}  // namespace quorvex::cli::testing
