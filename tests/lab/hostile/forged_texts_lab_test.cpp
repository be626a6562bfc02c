// Forged information answers whose serials carry escapes, C1 controls and spreadsheet formulas:
// the table, the CSV and the JSON show them harmless.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostile_lab.h"
#include "quorvex/shown_text.h"

namespace {

using namespace quorvex::hostile_lab;

// --- lab: --local 2 --foreign 0 --arp-only 0; forged answers from the gateway's namespace ------

/// An information answer as a printer sends it: the MAC text at 0, the serial at 29.
std::string infoAnswerHex(const std::string& macText, const std::string& serial) {
    std::string bytes(48, '\0');
    bytes.replace(0, std::min<std::size_t>(macText.size(), 17), macText.substr(0, 17));
    bytes.replace(29, std::min<std::size_t>(serial.size(), 10), serial.substr(0, 10));
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

/// Why `output` could steer a terminal or a spreadsheet's display; none when it cannot: it is
/// UTF-8 with no control but the line feed and no C1 control, raw or as UTF-8.
std::optional<std::string> unsafe(const std::string& output) {
    if (!quorvex::isValidUtf8(output)) return "not UTF-8 (a raw byte 0x80-0xFF)";
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(output[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return "control byte " + std::to_string(byte);
        if (byte == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) < 0xA0)
            return "a C1 control as UTF-8";
    }
    return std::nullopt;
}

TEST(ForgedTexts, EscapesC1ControlsAndFormulasAreHarmlessInTheTableCsvAndJson) {
    const struct {
        std::string mac, serial;
        std::string shown;  ///< as the table and the JSON show the serial
        std::string csv;    ///< the CSV field
    } forged[] = {
        {"0A-00-00-00-00-01", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H", "\\x1B[2J\\x1B[H"},
        {"0A-00-00-00-00-02",
         "QV\x9B"
         "2J",
         "QV\\x9B2J", "QV\\x9B2J"},
        {"0A-00-00-00-00-03",
         "\xC2\x9D"
         "52;c;QQ",
         "\\u009D52;c;QQ", "\\u009D52;c;QQ"},
        {"0A-00-00-00-00-04", "=cmd|'/C'!", "=cmd|'/C'!", "'=cmd|'/C'!"},
        {"0A-00-00-00-00-05", "@SUM(1)", "@SUM(1)", "'@SUM(1)"},
        {"0A-00-00-00-00-06", "-2+3", "-2+3", "'-2+3"},
        {"0A-00-00-00-00-07", "+1", "+1", "'+1"},
    };
    // A MAC text that no printer could send: if discovery lists it at all, it is shown harmless
    // (the checks of every output below).
    const std::string forgedMac =
        "\x1B]0;x\a\xC2\x9B"
        "2J-00-08";
    std::vector<std::string> argv = {QUORVEX_LAB_FLOOD, "--kind", "payload", "--rate", "400",
                                     "--seconds",       "60"};
    for (const auto& f : forged) {
        argv.push_back("--payload");
        argv.push_back(infoAnswerHex(f.mac, f.serial));
    }
    argv.insert(argv.end(), {"--payload", infoAnswerHex(forgedMac, "QV8")});
    const fs::path ready = scratch() / "forger";
    argv.insert(argv.end(), {"--ready-file", ready.string()});
    lab::Background forger(lab::current().value("LAB_PREFIX") + "gw", argv, ready);
    ASSERT_TRUE(forger.ready());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const Outcome table = cli({"discover"});
    const Outcome csv = cli({"discover", "--csv"});
    const Outcome asJson = cli({"discover", "--json"});
    for (const Outcome* o : {&table, &csv, &asJson}) {
        EXPECT_EQ(o->code, 0) << o->err;
        for (const std::string* output : {&o->out, &o->err})
            if (const std::optional<std::string> why = unsafe(*output))
                ADD_FAILURE() << *why << " in:\n" << *output;
    }
    const json body = json::parse(asJson.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << asJson.out;
    std::map<std::string, std::string> serials;
    for (const json& p : body["printers"])
        serials[p["mac"].get<std::string>()] = p["serial"].get<std::string>();
    for (const auto& f : forged) {
        const std::string mac = quorvex::shownText(f.mac);
        SCOPED_TRACE(mac);
        ASSERT_EQ(serials.count(mac), 1u) << asJson.out;
        EXPECT_EQ(serials[mac], f.shown);
        EXPECT_NE(table.out.find(f.shown + "  "), std::string::npos) << table.out;
        EXPECT_NE(csv.out.find("\n" + f.csv + "," + mac + ",203.0.113.1\n"), std::string::npos) << csv.out;
    }
    for (const lab::Printer& p : lab::current().printers)
        EXPECT_NE(table.out.find(p.serial), std::string::npos)
            << "the real printers are listed: " << table.out;
}

}  // namespace
