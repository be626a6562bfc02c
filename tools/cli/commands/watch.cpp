// watch: its options, and the shell around a round's decisions (watch_round.h): the arguments,
// the pool and the plan read, then the loop of rounds until a signal, each round's discovery,
// probes and moves, the journal and the events written.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "apply.h"
#include "command.h"
#include "output.h"
#include "quorvex/journal.h"
#include "reserved.h"
#include "targets.h"
#include "watch.h"
#include "watch_events.h"
#include "watch_round.h"

namespace quorvex::cli {

namespace {

// Events keep their fields in the order they are written: time and event first.
using json = nlohmann::ordered_json;

// A signal is looked for this often while the watch waits for its next round.
constexpr std::chrono::milliseconds kStopPoll{100};

/// The hexadecimal digits of an --only-mac prefix, upper case; none when it holds anything else.
std::optional<std::string> macDigits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == '-' || c == ':' || c == '.') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    return digits;
}

/// "1 pool address left", "8 pool addresses left".
std::string poolLeftText(std::size_t left) {
    return std::to_string(left) + (left == 1 ? " pool address left" : " pool addresses left");
}

/// Events: one line each on standard output, as text or as one JSON object; a status line on
/// standard error while it is a terminal.
class Events {
  public:
    Events(Console& console, bool asJson) : m_console(console), m_json(asJson) {}

    void emit(json event, const std::string& text) {
        const std::string time = journalTimeNow();
        clearStatus();
        if (m_json) {
            json line = {{"time", time}, {"event", event["event"]}};
            for (const auto& [key, value] : event.items())
                if (key != "event") line[key] = value;
            m_console.out << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        } else {
            m_console.out << time << " " << text << "\n";
        }
        m_written = outputWritten(m_console) && m_written;
    }
    void emit(const WatchEvent& event) {
        WatchEventLine line = describeWatchEvent(event);
        emit(std::move(line.fields), line.text);
    }
    void emit(const WatchEvents& events) {
        for (const WatchEvent& event : events)
            emit(event);
    }
    void status(const std::string& text) {
        if (!m_console.errIsTerminal) return;
        m_console.err << "\r\033[K" << text << std::flush;
        m_statusShown = true;
    }
    void clearStatus() {
        if (!m_statusShown) return;
        m_console.err << "\r\033[K" << std::flush;
        m_statusShown = false;
    }
    bool written() const { return m_written; }

  private:
    Console& m_console;
    bool m_json;
    bool m_statusShown = false;
    bool m_written = true;
};

class Watch {
  public:
    Watch(Context& context, const WatchArgs& args)
        : m_context(context),
          m_args(args),
          m_events(context.console, args.json),
          m_journal(context.journal, "watch") {}

    ExitCode run() {
        if (const std::optional<ExitCode> refused = prepare()) return *refused;
        Clock& clock = m_context.core.clock();
        const auto period =
            std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(m_args.every));
        for (int rounds = 1; !m_fatal; ++rounds) {
            const Clock::TimePoint began = clock.now();
            round();
            // Events that cannot be written would go unseen: the watch ends after the move in flight.
            if (!m_events.written()) m_fatal = ExitCode::OutputFailed;
            // --once looks twice when printers wait for their second sighting, shortly apart.
            const bool secondLook = m_args.once && rounds == 1 && m_state->awaitingSighting() > 0;
            if (m_fatal || (m_args.once && !secondLook) || stopSignal() != 0) break;
            const Clock::Duration wait =
                secondLook ? std::chrono::duration_cast<Clock::Duration>(
                                 std::chrono::duration<double>(std::min(kWatchOnceSecondLook, m_args.every)))
                           : period;
            while (stopSignal() == 0 && clock.now() < began + wait)
                clock.sleepFor(std::min(
                    kStopPoll, std::chrono::ceil<std::chrono::milliseconds>(began + wait - clock.now())));
            if (stopSignal() != 0) break;
        }
        sayStopped();
        if (m_journal.warnIfFailed(m_context.console) || !m_events.written()) return ExitCode::OutputFailed;
        if (m_fatal) return *m_fatal;
        if (m_args.once && m_state->failed()) return ExitCode::NetworkFailure;
        if (m_args.once && (m_state->unconfirmed() || m_state->unplaced())) return ExitCode::NotConfirmed;
        return ExitCode::Ok;
    }

  private:
    int stopSignal() const { return caughtSignal(m_context.console); }

    ExitCode startError(const std::string& text, ExitCode code) {
        printError(m_context.console, text);
        return code;
    }

    /// Everything that needs no printer: the arguments, the adapter, the pool, the plan and what
    /// the record keeps. A reason not to start is said and returned.
    std::optional<ExitCode> prepare() {
        WatchRules rules;
        if (const std::optional<ExitCode> refused = readArguments(rules)) return refused;
        const std::optional<LocalInterface> local = m_context.core.localInterface(m_context.local);
        if (!local)
            return startError(failureText(Operation::Assignment, Status::NoLocalAddress, {}, m_context.local),
                              ExitCode::NetworkFailure);
        rules.local = *local;
        rules.own = m_context.core.ownAddresses();
        if (!m_args.plan.empty())
            if (const std::optional<ExitCode> refused = readPlan(rules)) return refused;
        std::vector<SkippedAddress> skipped;  // said once the watch has started
        if (const std::optional<ExitCode> refused = choosePool(rules, skipped)) return refused;
        rules.maxPrinters = m_args.max ? static_cast<std::size_t>(*m_args.max) : rules.pool.size();
        rules.maxGiven = m_args.max.has_value();
        rules.run = m_journal.run();
        m_state.emplace(std::move(rules));
        if (const std::optional<ExitCode> refused = readRecord()) return refused;
        return start(skipped);
    }

    std::optional<ExitCode> readArguments(WatchRules& rules) {
        if (m_args.pool.empty() && m_args.plan.empty())
            return startError("give --pool A-B or --plan FILE (see --help)", ExitCode::Usage);
        if (const std::optional<std::string> problem =
                parseMaskAndGateway(m_args.mask, m_args.gateway, rules.mask, rules.gateway))
            return startError(*problem, ExitCode::InvalidInput);
        if (!m_args.onlyMac.empty()) {
            rules.onlyMac = macDigits(m_args.onlyMac);
            if (!rules.onlyMac)
                return startError("bad --only-mac " + quotedField(m_args.onlyMac) +
                                      " (up to 12 hexadecimal digits, e.g. 02-51-56)",
                                  ExitCode::InvalidInput);
        }
        rules.onlyMacText = m_args.onlyMac;
        rules.onlySerial = m_args.onlySerial;
        rules.once = m_args.once;
        if (!(m_args.every >= 0.5 && m_args.every <= 3600))
            return startError("--every wants 0.5 to 3600 seconds", ExitCode::InvalidInput);
        if (m_args.max && (*m_args.max < 1 || *m_args.max > static_cast<int>(kWatchPoolAddresses)))
            return startError("--max wants 1 to " + std::to_string(kWatchPoolAddresses) + " printers",
                              ExitCode::InvalidInput);
        if (!m_args.pool.empty()) {
            rules.range = ScanTargets::parse(m_args.pool);
            if (!rules.range)
                return startError("--pool wants a range (203.0.113.100-203.0.113.199) or a subnet, got " +
                                      quotedField(m_args.pool),
                                  ExitCode::InvalidInput);
            if (rules.range->count() > kWatchPoolAddresses)
                return startError("--pool " + rules.range->toString() + " holds " +
                                      std::to_string(rules.range->count()) + " addresses: at most " +
                                      std::to_string(kWatchPoolAddresses),
                                  ExitCode::InvalidInput);
        }
        // A pool alone would move every printer of the LAN, those in service too.
        if (m_args.onlyMac.empty() && m_args.onlySerial.empty() && m_args.plan.empty() && !m_args.anyPrinter)
            return startError(
                "watch would move every printer that answers, those in service too: give "
                "--only-mac PREFIX, --only-serial PREFIX or --plan FILE, or --any-printer "
                "to move them all (not started, nothing sent)",
                ExitCode::Usage);
        return std::nullopt;
    }

    std::optional<ExitCode> readPlan(WatchRules& rules) {
        std::string unreadable;
        std::optional<BatchFile> read = readBatchFile(m_args.plan, m_context.console.in, unreadable);
        if (!read) return startError(unreadable, ExitCode::InvalidInput);
        BatchFile& file = *read;
        printRowErrors(m_context.console, file.errors, file.moreErrors);
        if (!file.errors.empty()) return ExitCode::InvalidInput;
        if (file.targets.empty())
            return startError(m_args.plan + " names no printer", ExitCode::InvalidInput);
        for (Target& target : file.targets) {
            if (!target.mask) target.mask = rules.mask;
            if (!target.gateway) target.gateway = rules.gateway;
        }
        CheckedTargets checked = checkTargets(file.targets, rules.local, rules.own);
        for (const Target& target : checked.accepted)
            if (rules.range && !rules.range->contains(target.address))
                checked.refused.push_back(
                    {target.line,
                     target.address.toString() + " lies outside the pool " + rules.range->toString()});
        for (std::size_t i = 0; i < checked.accepted.size(); ++i)
            for (std::size_t k = 0; k < i; ++k)
                if (checked.accepted[k].address == checked.accepted[i].address)
                    checked.refused.push_back(
                        {checked.accepted[i].line, checked.accepted[i].address.toString() + " repeats line " +
                                                       std::to_string(checked.accepted[k].line)});
        printRowErrors(m_context.console, checked.refused);
        if (!checked.refused.empty()) return ExitCode::InvalidInput;
        rules.plan = std::move(checked.accepted);
        return std::nullopt;
    }

    /// Pool addresses that no printer may have are passed over from the start.
    std::optional<ExitCode> choosePool(WatchRules& rules, std::vector<SkippedAddress>& skipped) {
        if (rules.range) {
            RangePool pool = poolOfRange(*rules.range, rules.mask, rules.gateway, rules.local, rules.own);
            if (pool.usable.empty())
                return startError("no address of the pool " + rules.range->toString() +
                                      " can be given to a printer: " + *pool.firstProblem,
                                  ExitCode::InvalidInput);
            rules.pool = std::move(pool.usable);
            skipped = std::move(pool.skipped);
        } else {
            for (const Target& target : rules.plan)
                rules.pool.push_back(target.address);
            std::sort(rules.pool.begin(), rules.pool.end());
        }
        return std::nullopt;
    }

    /// The journal opened, and what it keeps read from it: with --no-journal too (what the record
    /// keeps binds every command).
    std::optional<ExitCode> readRecord() {
        if (const std::optional<std::string> problem = m_journal.open())
            return startError(*problem + ": not watching", ExitCode::JournalFailure);
        if (m_journal.enabled()) {
            m_context.run = &m_journal;
            m_journal.setLocal(m_state->rules().local);
        }
        const std::optional<Reservations> reservations = readReservationsOrReport(m_context);
        if (!reservations) return ExitCode::JournalFailure;
        m_state->takeReservations(*reservations);
        return std::nullopt;
    }

    std::optional<ExitCode> start(const std::vector<SkippedAddress>& skipped) {
        if (m_context.console.stop) m_context.console.stop->arm();
        const WatchRules& rules = m_state->rules();
        json started = {{"event", "started"},
                        {"run", m_journal.enabled() ? json(rules.run) : json(nullptr)},
                        {"pool", rules.range ? json(rules.range->toString()) : json(nullptr)},
                        {"pool_size", rules.pool.size()},
                        {"free", m_state->poolLeft()},
                        {"every", m_args.every},
                        {"max", m_state->rules().maxPrinters},
                        {"local", localJson(rules.local)}};
        std::ostringstream every;
        every << m_args.every;
        m_events.emit(started, "watching " +
                                   (rules.range ? "pool " + rules.range->toString()
                                                : std::string("the plan's addresses")) +
                                   " (" + std::to_string(rules.pool.size()) + " addresses, " +
                                   std::to_string(m_state->poolLeft()) + " free) on " + rules.local.name +
                                   " " + journalLocalText(rules.local) + ", every " + every.str() + " s" +
                                   (m_journal.enabled() ? ", run " + rules.run : std::string()));
        if (!m_events.written()) return startError("not watching", ExitCode::OutputFailed);
        if (!m_journal.enabled())
            m_events.emit(
                WarningEvent{"no journal: a later watch may give out again the addresses this one gives"});
        m_events.emit(m_state->passedOver(skipped));
        return std::nullopt;
    }

    void sayStopped() {
        m_events.clearStatus();
        const int signal = stopSignal();
        const std::size_t seen = m_state->seen();
        const std::size_t moved = m_state->moved();
        json stopped = {{"event", "stopped"},
                        {"signal", signal != 0 ? json(signalName(signal)) : json(nullptr)},
                        {"seen", seen},
                        {"moved", moved},
                        {"pool_left", m_state->poolLeft()}};
        m_events.emit(stopped, std::string(signal != 0 ? "stopped by " + signalName(signal)
                                           : m_fatal   ? "stopped"
                                                       : "done") +
                                   ": " + std::to_string(seen) + " seen, " + std::to_string(moved) +
                                   " moved, " + poolLeftText(m_state->poolLeft()));
    }

    void failure(const std::string& text) {
        if (const std::optional<WatchEvent> said = m_state->failure(text)) m_events.emit(*said);
    }

    /// What the discovery's reading met (ignored datagrams, answers beyond the cap, other sources),
    /// in the words of the other commands, each as a warning.
    void readingWarnings(const DiscoveryResult& found) {
        std::ostringstream said;
        Console quiet{m_context.console.in, m_context.console.out, said};
        warnAboutListening(quiet, found.listening, "printers");
        warnAboutOtherSources(quiet, found);
        std::istringstream lines(said.str());
        constexpr std::string_view kPrefix = "quorvex-cli: warning: ";
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(kPrefix)) line.erase(0, kPrefix.size());
            if (m_state->sayAgain(line)) m_events.emit(WarningEvent{line});
        }
    }

    void round() {
        m_state->beginRound();
        DiscoveryOptions options;
        options.local = m_context.local;
        // One request a round, not the three of a single discovery: the next round asks again in
        // a few seconds, and a watch that runs for hours makes every printer answer each copy.
        options.copies = 1;
        const DiscoveryResult found = m_context.core.discover(options);
        if (found.status != Status::Ok) {
            failure(failureText(Operation::Discovery, found.status, found.systemError, m_context.local));
            return;
        }
        readingWarnings(found);
        const Sighting sighting = m_state->follow(found);
        m_events.emit(sighting.events);
        learn(found, sighting.spared);
        if (!sighting.movers.empty() && stopSignal() == 0) move(sighting.movers, found);
        m_events.status("watching: " + std::to_string(m_state->seen()) + " seen, " +
                        std::to_string(m_state->moved()) + " moved, " + poolLeftText(m_state->poolLeft()));
    }

    /// What the round's discovery showed of reserved printers elsewhere, written to the journal
    /// (the printers about to move are left to their moves' rows). A watch without a journal
    /// learns it for its run; a failed write is said as a warning, and tried again next round.
    void learn(const DiscoveryResult& found, const std::vector<std::string>& movers) {
        const std::vector<JournalRow> rows = m_state->sightings(found, movers, journalTimeNow());
        if (rows.empty()) return;
        if (m_journal.enabled()) {
            if (const std::optional<std::string> problem = appendToJournal(m_journal.path(), rows)) {
                const std::string text = "could not write to the journal " + pathText(m_journal.path()) +
                                         " what the discovery saw: " + *problem;
                if (m_state->sayAgain(text)) m_events.emit(WarningEvent{text});
                return;
            }
        }
        m_state->recorded(rows);
    }

    /// Runs the placement's probes, saying each step; false when a probe could not run (said as
    /// a failure).
    bool place(Placement& placement, const DiscoveryResult& found) {
        for (PlacementStep step = placement.start();;) {
            m_events.emit(step.events);
            if (step.probe.empty()) return true;
            const ConflictCheck check =
                findConflicts(m_context, step.probe, m_state->rules().local, found.printers);
            if (check.failure) {
                failure(*check.failure);
                return false;
            }
            step = placement.probed(check);
        }
    }

    void move(const std::vector<std::string>& movers, const DiscoveryResult& found) {
        if (!m_events.written()) return;  // no move that nobody would see
        AssignmentLock lock = m_context.core.lockAssignments();
        if (!lock.held()) {
            failure(assignmentLockText(lock) +
                    (lock.state == AssignmentLock::State::Busy ? ": waiting" : std::string()));
            return;
        }
        Placement placement(*m_state, movers, found.printers);
        if (!place(placement, found)) return;
        const std::vector<Move>& moves = placement.moves();
        if (moves.empty() || stopSignal() != 0) return;

        std::vector<Target> targets;
        for (const Move& move : moves)
            targets.push_back(move.target);
        m_events.emit(m_state->give(moves));
        if (m_context.run) {
            m_journal.beginMoves();
            m_journal.setKnown(found.printers);
        }
        // The move in flight is finished whatever signal comes: sent, confirmed and journaled.
        StopSignal* const stop = m_context.console.stop;
        m_context.console.stop = nullptr;
        const ApplyReport report = applyTargets(m_context, targets, found.printers);
        m_context.console.stop = stop;
        if (m_context.run) m_journal.outcomes(report.results, report.failure);
        if (report.failure) failure(*report.failure);
        m_events.emit(m_state->settle(moves, report.results));
        // A watch that cannot record its moves moves no printer more: it says so once and stops
        // (its end says what was not written, exit 8).
        if (m_journal.failure()) {
            failure(*m_journal.failure() + ": the watch stops");
            m_fatal = ExitCode::JournalFailure;
        }
    }

    Context& m_context;
    const WatchArgs& m_args;
    Events m_events;
    RunJournal m_journal;
    std::optional<WatchState> m_state;  ///< once the arguments, the pool and the plan are read
    std::optional<ExitCode> m_fatal;
};

}  // namespace

ExitCode runWatch(Context& context, const WatchArgs& args) {
    Watch watch(context, args);
    return watch.run();
}

Command addWatchCommand(CLI::App& app) {
    const auto args = std::make_shared<WatchArgs>();
    CLI::App* watch = app.add_subcommand(
        "watch", "discover every few seconds and give each printer that appears an address of a pool");
    watch->add_option("--pool", args->pool, "the addresses to give, lowest first (A-B or a subnet)")
        ->type_name("A-B");
    watch->add_option("--mask", args->mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    watch->add_option("--gateway", args->gateway, "gateway (default: the PC's adapter)")->type_name("G");
    watch
        ->add_option(
            "--plan", args->plan,
            "give the printers of this CSV file (mac or serial or both,ip[,mask,gateway]) their addresses; "
            "leave the others alone")
        ->type_name("FILE");
    watch->add_option("--only-mac", args->onlyMac, "only printers whose MAC starts so (e.g. 02-51-56)")
        ->type_name("PREFIX");
    watch->add_option("--only-serial", args->onlySerial, "only printers whose serial number starts so")
        ->type_name("PREFIX");
    watch->add_flag(
        "--any-printer", args->anyPrinter,
        "move any printer that appears (without it, --only-mac, --only-serial or --plan is needed)");
    watch->add_option("--every", args->every, "seconds from one discovery to the next (default 2)")
        ->type_name("SECONDS");
    watch
        ->add_option("--max", args->max,
                     "printers this run sends an address at most (default: the pool's size); on a shared LAN "
                     "the guard against a host that invents printers")
        ->type_name("N");
    watch->add_flag(
        "--once", args->once,
        "one discovery and its moves (a second one a second later for printers seen once), then end");
    watch->add_flag("--json", args->json, "each event as one JSON object a line");
    return {watch, [args](Context& context) { return runWatch(context, *args); }};
}

}  // namespace quorvex::cli
