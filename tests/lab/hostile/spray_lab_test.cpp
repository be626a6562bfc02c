// Replies sprayed at the reply port by another host: each reply is filed by the MAC it names,
// and one that names no printer is kept as another reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

// --- lab: --local 2 --foreign 0 --arp-only 0; replies sprayed from the gateway's namespace -------

/// The reply texts of a result's `key` ("replies", "other_replies"); none when it has no such list.
std::vector<std::string> replyTexts(const json& body, const char* key) {
    std::vector<std::string> texts;
    if (!body.contains(key) || !body[key].is_array()) return texts;
    for (const json& reply : body[key])
        if (reply.is_object() && reply.contains("reply") && reply["reply"].is_string())
            texts.push_back(reply["reply"].get<std::string>());
    return texts;
}

/// Whether every text of `texts` names `mac` (in the printers' form).
bool allName(const std::vector<std::string>& texts, const std::string& mac) {
    return std::all_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(mac) != std::string::npos; });
}

bool anyIs(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Another host sprays rejections naming the printers, and a text naming none, at the reply port:
// every printer's own reply is kept beside the rejection that names it, and the text naming no
// printer is another reply, even when one printer is sent alone.
TEST(Spray, RepliesAreFiledByTheMacTheyNameAndNoneIsLost) {
    const lab::Printer& p1 = lab::printerNamed("p1");
    const lab::Printer& p2 = lab::printerNamed("p2");
    const std::string stray = "NOT A REPLY OF ANY PRINTER";
    const fs::path folder = scratch();
    const fs::path ready = folder / "spray";
    lab::Background spray(lab::current().value("LAB_PREFIX") + "gw",
                          {QUORVEX_LAB_FLOOD, "--kind", "text", "--port", "9110", "--rate", "400",
                           "--seconds", "60", "--text", p1.mac + " ERROR: REJECTED, NOT SET", "--text",
                           p2.mac + " ERROR: REJECTED, NOT SET", "--text", stray, "--ready-file", ready},
                          ready);
    ASSERT_TRUE(spray.ready());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::ofstream(folder / "moves.csv") << "mac,ip\n"
                                        << p1.mac << ",203.0.113.150\n"
                                        << p2.mac << ",203.0.113.151\n";
    const Outcome batch = cli({"batch", (folder / "moves.csv").string(), "--json"});
    EXPECT_EQ(batch.code, 0) << batch.out << batch.err;
    const json body = json::parse(batch.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << batch.out;
    ASSERT_EQ(body["results"].size(), 2u);
    const std::pair<const lab::Printer*, std::string> moves[] = {{&p1, "203.0.113.150"},
                                                                 {&p2, "203.0.113.151"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const json& result = body["results"][i];
        const lab::Printer& printer = *moves[i].first;
        EXPECT_EQ(result["status"], "confirmed") << result;
        const std::vector<std::string> replies = replyTexts(result, "replies");
        EXPECT_TRUE(anyIs(replies, printer.mac + " ADDRESS SET " + moves[i].second)) << result;
        EXPECT_TRUE(allName(replies, printer.mac)) << result;
    }
    EXPECT_TRUE(anyIs(replyTexts(body, "other_replies"), stray)) << body["other_replies"];

    const Outcome one = cli({"assign", p1.mac, "203.0.113.152", "--json"});
    EXPECT_EQ(one.code, 0) << one.out << one.err;
    const json single = json::parse(one.out, nullptr, false);
    ASSERT_FALSE(single.is_discarded()) << one.out;
    const json& result = single["results"][0];
    const std::vector<std::string> replies = replyTexts(result, "replies");
    EXPECT_TRUE(anyIs(replies, p1.mac + " ADDRESS SET 203.0.113.152")) << result;
    EXPECT_TRUE(allName(replies, p1.mac)) << result;
    EXPECT_TRUE(anyIs(replyTexts(single, "other_replies"), stray)) << single["other_replies"];
}

}  // namespace
