// release: the user ends a reservation of the record, named by its address, its printer's MAC or
// serial number; each one ended is a "released" row of the journal.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "output.h"
#include "reserved.h"

namespace quorvex::cli {

namespace {

struct ReleaseArgs {
    std::string name;  ///< an address, a MAC in any spelling, or a serial number
    bool json = false;
};

using nlohmann::json;

/// The reservations `name` names: the one of an address, the one a MAC holds, or every one kept
/// for a printer of that serial number. None when the text is no address, MAC or serial (said).
std::optional<std::vector<Reservation>> named(Context& context, const std::string& name,
                                              const Reservations& reservations) {
    std::vector<Reservation> found;
    if (const std::optional<Ipv4Address> address = Ipv4Address::parse(name)) {
        if (const Reservation* reservation = reservations.find(*address)) found.push_back(*reservation);
    } else if (const std::optional<MacAddress> mac = MacAddress::parse(name)) {
        if (const Reservation* reservation = reservations.held(*mac)) found.push_back(*reservation);
    } else if (!name.empty() && name.size() <= kMaxSerialLength) {
        for (const Reservation& reservation : reservations.list())
            if (reservation.serial == name) found.push_back(reservation);
    } else {
        printError(context.console, quotedField(name) +
                                        " is no address, MAC or serial number (a serial has 1 to " +
                                        std::to_string(kMaxSerialLength) + " characters)");
        return std::nullopt;
    }
    return found;
}

/// What every released row shares: the time, a run of its own, and the PC's side when known.
JournalRow releaseBase(Context& context) {
    JournalRow base;
    base.time = journalTimeNow();
    base.run = newJournalRun();
    base.face = "cli";
    base.command = "release";
    if (const std::optional<LocalInterface> local = context.core.localInterface(context.local)) {
        base.adapter = local->name;
        base.local = journalLocalText(*local);
    }
    return base;
}

ExitCode refused(Context& context, const ReleaseArgs& args, const std::string& message, ExitCode code) {
    printError(context.console, message);
    if (args.json)
        context.console.out << jsonText(
            {{"released", json::array()}, {"errors", json::array({{{"message", message}}})}});
    return code;
}

ExitCode runRelease(Context& context, const ReleaseArgs& args) {
    Console& console = context.console;
    if (context.journal.off)
        return refused(context, args, "release writes the journal: not with --no-journal", ExitCode::Usage);
    const std::filesystem::path file = journalFile(context.journal);
    if (file.empty())
        return refused(context, args, "no place for the journal (no home folder): give --journal",
                       ExitCode::JournalFailure);
    ReservationsRead read = readReservations(file);
    if (read.error)
        return refused(context, args,
                       "cannot read the journal " + pathText(file) + ": " + read.error.message(),
                       ExitCode::JournalFailure);
    const std::optional<std::vector<Reservation>> releasing = named(context, args.name, read.reservations);
    if (!releasing) {
        if (args.json)
            console.out << jsonText(
                {{"released", json::array()},
                 {"errors", json::array({{{"message", "no address, MAC or serial number"}}})}});
        return ExitCode::InvalidInput;
    }
    if (releasing->empty())
        return refused(context, args,
                       "nothing is reserved under " + quotedField(args.name) + " in " + pathText(file) +
                           " (quorvex-cli history shows what the journal holds)",
                       ExitCode::InvalidInput);

    const JournalRow base = releaseBase(context);
    std::vector<JournalRow> rows;
    for (const Reservation& reservation : *releasing)
        rows.push_back(Reservations::releaseRow(reservation, base));
    if (const std::optional<std::string> problem = appendToJournal(file, rows))
        return refused(
            context, args,
            "cannot write to the journal " + pathText(file) + ": " + *problem + ": nothing released",
            ExitCode::JournalFailure);

    json released = json::array();
    for (const Reservation& reservation : *releasing) {
        released.push_back({{"address", reservation.address.toString()},
                            {"mac", reservation.mac.toString()},
                            {"serial", printable(reservation.serial)},
                            {"since", reservation.since},
                            {"run", reservation.run}});
        if (!args.json)
            console.out << "released " << reservation.address.toString() << ", reserved for "
                        << printable(reservationHolderText(reservation)) << "\n";
    }
    if (args.json)
        console.out << jsonText({{"journal", pathText(file)}, {"run", base.run}, {"released", released}});
    return ExitCode::Ok;
}

}  // namespace

Command addReleaseCommand(CLI::App& app) {
    const auto args = std::make_shared<ReleaseArgs>();
    CLI::App* release = app.add_subcommand(
        "release", "end the reservation of an address, a printer's MAC or a serial number (journaled)");
    release->add_option("NAME", args->name, "an address, a MAC or a serial number")
        ->required()
        ->type_name("ADDRESS|MAC|SERIAL");
    release->add_flag("--json", args->json, "as JSON");
    return {release, [args](Context& context) { return runRelease(context, *args); }};
}

}  // namespace quorvex::cli
