// The record as memory: which rows make a reservation, which end it, what a discovery teaches,
// and that reservations outlive the journal's rotations.
#include <gtest/gtest.h>

#include "journal_files.h"
#include "quorvex/reservations.h"

namespace quorvex {
namespace {

constexpr const char* kA = "02-4C-00-00-00-0A";
constexpr const char* kB = "02-4C-00-00-00-0B";

JournalRow step(const char* mac, const char* to, JournalOutcome outcome, const char* run = "run-1") {
    JournalRow row = sampleRow();
    row.mac = mac;
    row.newAddress = std::string("203.0.113.") + to;
    row.outcome = outcome;
    row.run = run;
    return row;
}

struct ReservationCase {
    const char* name;
    std::vector<JournalRow> rows;
    std::vector<std::pair<std::string, std::string>> reserved;  ///< address, MAC
};

class ReservationRule : public ::testing::TestWithParam<ReservationCase> {};

TEST_P(ReservationRule, FollowsTheLatestRowOfEachPrinter) {
    const Reservations reservations = Reservations::of(GetParam().rows);
    std::vector<std::pair<std::string, std::string>> reserved;
    for (const Reservation& reservation : reservations.list())
        reserved.emplace_back(reservation.address.toString(), reservation.mac.toString());
    EXPECT_EQ(reserved, GetParam().reserved);
}

JournalRow released(const char* mac) {
    JournalRow row = step(mac, "", JournalOutcome::Released, "run-r");
    row.newAddress.clear();
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReservationRule,
    ::testing::Values(
        ReservationCase{"SentReserves", {step(kA, "60", JournalOutcome::Sent)}, {{"203.0.113.60", kA}}},
        ReservationCase{"AnyOutcomeOfASentMove",
                        {step(kA, "60", JournalOutcome::Sent), step(kA, "60", JournalOutcome::NoAnswer),
                         step(kB, "61", JournalOutcome::RepliedNotConfirmed)},
                        {{"203.0.113.60", kA}, {"203.0.113.61", kB}}},
        ReservationCase{"RefusedAndNotSentReserveNothing",
                        {step(kA, "60", JournalOutcome::Refused), step(kB, "61", JournalOutcome::NotSent)},
                        {}},
        ReservationCase{
            "ALaterMoveFreesTheEarlierAddress",
            {step(kA, "60", JournalOutcome::Confirmed), step(kA, "70", JournalOutcome::Sent, "run-2")},
            {{"203.0.113.70", kA}}},
        ReservationCase{
            "ARefusalDoesNotEndIt",
            {step(kA, "60", JournalOutcome::Confirmed), step(kA, "70", JournalOutcome::Refused, "run-2")},
            {{"203.0.113.60", kA}}},
        ReservationCase{
            "SeenElsewhereEndsIt",
            {step(kA, "60", JournalOutcome::Confirmed), step(kA, "20", JournalOutcome::Seen, "run-2")},
            {}},
        ReservationCase{
            "SeenAtItsOwnAddressKeepsIt",
            {step(kA, "60", JournalOutcome::Confirmed), step(kA, "60", JournalOutcome::Seen, "run-2")},
            {{"203.0.113.60", kA}}},
        ReservationCase{"ReleasedEndsIt", {step(kA, "60", JournalOutcome::Confirmed), released(kA)}, {}},
        ReservationCase{
            "AnOlderProgramsDoubleGiftGoesToTheLaterPrinter",
            {step(kA, "60", JournalOutcome::Confirmed), step(kB, "60", JournalOutcome::Confirmed, "run-2")},
            {{"203.0.113.60", kB}}},
        ReservationCase{"MacSpellingsAreOnePrinter",
                        {step("02-4c-00-00-00-0a", "60", JournalOutcome::Sent),
                         step("02:4C:00:00:00:0A", "61", JournalOutcome::Sent, "run-2")},
                        {{"203.0.113.61", kA}}},
        ReservationCase{
            "UnreadableRowsAreIgnored",
            {step("not a mac", "60", JournalOutcome::Sent), step(kA, "999", JournalOutcome::Sent)},
            {}}),
    [](const ::testing::TestParamInfo<ReservationCase>& row) { return std::string(row.param.name); });

TEST(Reservations, KeepAnAddressFromOtherPrintersOnly) {
    Reservations reservations = Reservations::of({step(kA, "60", JournalOutcome::Confirmed)});
    const Ipv4Address address = *Ipv4Address::parse("203.0.113.60");
    ASSERT_NE(reservations.against(address, *MacAddress::parse(kB)), nullptr);
    EXPECT_EQ(reservations.against(address, *MacAddress::parse(kA)), nullptr);
    EXPECT_EQ(reservedText(*reservations.find(address))
                  .rfind("203.0.113.60 is reserved for SN1 (" + std::string(kA) + ") since ", 0),
              0u);
}

TEST(Reservations, ADiscoveryWritesOnlyWhatChanged) {
    const Reservations reservations = Reservations::of(
        {step(kA, "60", JournalOutcome::Confirmed), step(kB, "61", JournalOutcome::Confirmed)});
    const std::vector<PrinterInfo> found = {
        {kA, "SNA", *Ipv4Address::parse("203.0.113.60")},                   // where the record expects it
        {kB, "SNB", *Ipv4Address::parse("203.0.113.20")},                   // back at its factory address
        {"02-4C-00-00-00-0C", "SNC", *Ipv4Address::parse("203.0.113.21")},  // never given anything
    };
    JournalRow base = sampleRow();
    base.run = "run-seen";
    const std::vector<JournalRow> rows = reservations.sightings(found, base);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mac, kB);
    EXPECT_EQ(rows[0].outcome, JournalOutcome::Seen);
    EXPECT_EQ(rows[0].oldAddress, "203.0.113.61");
    EXPECT_EQ(rows[0].newAddress, "203.0.113.20");

    Reservations learnt = reservations;
    for (const JournalRow& row : rows)
        learnt.add(row);
    EXPECT_EQ(learnt.size(), 1u);
    EXPECT_TRUE(learnt.sightings(found, base).empty());
}

TEST(Reservations, APrinterAnsweringAlsoFromItsOwnAddressKeepsIt) {
    const Reservations reservations = Reservations::of({step(kA, "60", JournalOutcome::Confirmed)});
    const std::vector<PrinterInfo> found = {{kA, "SNA", *Ipv4Address::parse("203.0.113.20")},
                                            {kA, "SNA", *Ipv4Address::parse("203.0.113.60")}};
    EXPECT_TRUE(reservations.sightings(found, sampleRow()).empty());
}

TEST(Reservations, OutliveRotationsAndReadOnlyTheCurrentFile) {
    TempFolder folder("qvx-reservations-");
    const fs::path path = folder.path() / "journal.csv";
    JournalWriter writer(path, 1500);
    ASSERT_FALSE(writer.open());
    ASSERT_FALSE(writer.append(step(kA, "60", JournalOutcome::Confirmed, "run-a")));
    ASSERT_FALSE(writer.append(step(kB, "61", JournalOutcome::Confirmed, "run-b")));
    ASSERT_FALSE(writer.append(step(kB, "20", JournalOutcome::Seen, "run-c")));
    // Other printers' moves rotate the file several times.
    for (int n = 0; n < 40; ++n) {
        std::string mac = "02-4C-00-00-10-" + std::to_string(10 + n % 4);
        ASSERT_FALSE(writer.append(step(mac.c_str(), "100", JournalOutcome::Refused, "run-x")));
    }
    ASSERT_GE(journalFiles(path).size(), 4u);
    const ReservationsRead read = readReservations(path);
    ASSERT_FALSE(read.error);
    ASSERT_EQ(read.reservations.size(), 1u);
    EXPECT_EQ(read.reservations.list()[0].mac.toString(), kA);
    EXPECT_EQ(read.reservations.list()[0].run, "run-a");
}

// A command's start passes over the lines that change nothing before it parses them: whatever the
// rows (quoted and guarded fields, every outcome, MACs in any spelling, interleaved batches), what
// it reads is what every row applied in order gives.
TEST(Reservations, ReadingAFileGivesWhatEveryRowGives) {
    TempFolder folder("qvx-reservations-");
    const fs::path path = folder.path() / "journal.csv";
    const JournalOutcome outcomes[] = {JournalOutcome::Sent,     JournalOutcome::Confirmed,
                                       JournalOutcome::Sent,     JournalOutcome::RepliedNotConfirmed,
                                       JournalOutcome::NoAnswer, JournalOutcome::Refused,
                                       JournalOutcome::NotSent,  JournalOutcome::Seen,
                                       JournalOutcome::Sent,     JournalOutcome::Released};
    const char* const macs[] = {"02-4C-00-00-00-01", "02:4c:00:00:00:02", "024C00000003",
                                "02-4C-00-00-00-04"};
    const char* const runs[] = {"run-1", "run,2", "=run-3", "run \"4\""};
    std::vector<JournalRow> written;
    for (int n = 0; n < 2000; ++n) {
        JournalRow row = sampleRow(n % 7);
        row.mac = macs[n * 7 % 4];
        row.run = runs[n / 9 % 4];
        row.newAddress = "203.0.113." + std::to_string(60 + n * 5 % 6);
        row.outcome = outcomes[n * 3 % 10];
        if (n % 13 == 0) row.serial = "-" + row.serial;  // guarded on writing
        if (n % 17 == 0) row.detail = "a reply, with a comma";
        // A checkpoint's mark and carried rows first, as a rotation leaves them.
        if (n == 0) row.kind = JournalRowKind::Checkpoint;
        if (n > 0 && n < 30) row.kind = JournalRowKind::Carried;
        written.push_back(row);
    }
    JournalWriter writer(path);
    ASSERT_FALSE(writer.open());
    ASSERT_FALSE(writer.append(written));
    std::vector<JournalRow> rows;
    JournalFileReader reader(path);
    for (JournalRow row; reader.next(row);)
        rows.push_back(row);
    ASSERT_EQ(rows.size(), written.size());
    const ReservationsRead read = readReservations(path);
    ASSERT_FALSE(read.error);
    EXPECT_GE(read.reservations.size(), 2u);
    EXPECT_EQ(read.reservations.list(), Reservations::of(rows).list());
    EXPECT_EQ(read.reservations.list(), Reservations::of(written).list());
}

}  // namespace
}  // namespace quorvex
