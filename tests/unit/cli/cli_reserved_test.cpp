// assign and batch over the scripted core meet the record's reservations: an address kept for
// another printer is refused (exit 4, naming it) with or without --force; the printer's own, a
// released one, and one whose printer a discovery saw elsewhere are given.
#include <gtest/gtest.h>

#include "fake_core.h"
#include "reserved_journal.h"

namespace quorvex::cli::testing {
namespace {

/// What the record holds when printer 1 (at .20) is to go to .60.
enum class Record {
    KeptForAnother,    ///< .60 kept for printer 9, which is off
    KeptForItself,     ///< .60 kept for printer 1 (a move the printer lost)
    Released,          ///< kept for printer 9, then released
    SeenBefore,        ///< kept for printer 9, which an earlier discover saw at .30
    SeenByThisCommand  ///< kept for printer 9, which answers at .30 to the command's own discovery
};

struct ReservedCase {
    std::string name;
    Record record;
    std::string command;  ///< "assign" or "batch"
    bool force;
    bool refused;
};

class ReservedTarget : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedTarget, IsRefusedForAnotherPrinterAndGivenOtherwise) {
    const ReservedCase& c = GetParam();
    TempJournal journal;
    journal.write(movedRows(c.record == Record::KeptForItself ? 1 : 9, "203.0.113.60"));
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    if (c.record == Record::Released) {
        ASSERT_EQ(runWith(core, {"--journal", journal.file(), "release", "203.0.113.60"}).code, 0);
    }
    if (c.record == Record::SeenBefore || c.record == Record::SeenByThisCommand)
        core.printers.push_back(printer(9, "203.0.113.30"));
    if (c.record == Record::SeenBefore) {
        ASSERT_EQ(runWith(core, {"--journal", journal.file(), "discover"}).code, 0);
        ASSERT_EQ(journal.rows().back().outcome, JournalOutcome::Seen);
    }

    std::vector<std::string> args = {"--journal", journal.file(), c.command};
    if (c.command == "assign") args.insert(args.end(), {"02-51-56-00-00-01", "203.0.113.60"});
    if (c.command == "batch") args.push_back("-");
    if (c.force) args.push_back("--force");
    const CliRun run = runWith(core, args, "02-51-56-00-00-01,203.0.113.60\n");

    if (c.refused) {
        EXPECT_EQ(run.code, code(ExitCode::AddressInUse)) << c.name << ": " << run.err;
        EXPECT_TRUE(core.sentNothing()) << c.name;
        EXPECT_NE(run.err.find("203.0.113.60 is reserved for " + holderText(9) +
                               " (quorvex-cli release 203.0.113.60 ends it)"),
                  std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_EQ(journal.rows().back().outcome, JournalOutcome::Refused) << c.name;
        return;
    }
    EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.60")) << c.name;
    EXPECT_EQ(journal.reservations().find(ip("203.0.113.60"))->mac, *MacAddress::parse("02-51-56-00-00-01"))
        << c.name;
}

std::vector<ReservedCase> reservedCases() {
    const std::pair<std::string, Record> records[] = {
        {"kept for another", Record::KeptForAnother},
        {"kept for itself", Record::KeptForItself},
        {"released", Record::Released},
        {"holder seen elsewhere before", Record::SeenBefore},
        {"holder seen elsewhere by this command", Record::SeenByThisCommand},
    };
    std::vector<ReservedCase> cases;
    for (const auto& [name, record] : records)
        for (const std::string command : {"assign", "batch"})
            for (const bool force : {false, true})
                cases.push_back({command + (force ? " --force, " : ", ") + name, record, command, force,
                                 record == Record::KeptForAnother});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ReservedTarget, ::testing::ValuesIn(reservedCases()));

}  // namespace
}  // namespace quorvex::cli::testing
