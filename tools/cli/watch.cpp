#include "watch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "apply.h"
#include "output.h"
#include "quorvex/address_rules.h"
#include "quorvex/journal.h"
#include "targets.h"

namespace quorvex::cli {

namespace {

// Events keep their fields in the order they are written: time and event first.
using json = nlohmann::ordered_json;

// A signal is looked for this often while the watch waits for its next round.
constexpr std::chrono::milliseconds kStopPoll{100};
// Probes of one round: each one that finds an address held lets the next pool address be probed.
constexpr int kProbesPerRound = 4;
// Rounds between two reports of a condition that goes on (a failure, printers not followed).
constexpr std::uint64_t kRepeatAfterRounds = 30;
// Pool addresses probed beyond those a round needs: a held one then costs no second probe.
constexpr std::size_t kSpareAddresses = 3;
// Distinct warnings remembered, so that a flood of different ones cannot grow the watch.
constexpr std::size_t kRememberedWarnings = 64;

/// An address handed to one printer, by this run or an earlier one.
struct Given {
    MacAddress mac;
    std::string run;
};

/// One printer the watch follows.
struct Tracked {
    std::string key;  ///< printerKey of its MAC text
    std::string macText;
    std::string serial;
    std::optional<MacAddress> mac;    ///< none: the text names no single printer
    Ipv4Address address;              ///< where it answered in its latest round
    std::vector<Ipv4Address> alsoAt;  ///< other sources of that round that name its MAC
    std::uint64_t order = 0;          ///< order of appearance
    std::uint64_t lastSeen = 0;       ///< its latest round
    int attempts = 0;                 ///< moves not confirmed since its last confirmed one
    bool leftAlone = false;           ///< said why, never moved
    bool givenUp = false;             ///< not confirmed kWatchAttempts times
    bool moved = false;               ///< confirmed at its address, by this run
    bool homeSaid = false;            ///< "answers from the pool" said once
};

/// A printer and the target it is sent.
struct Move {
    Tracked* printer;
    Target target;
};

bool byAppearance(const Tracked* a, const Tracked* b) {
    return a->order < b->order;
}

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

std::string digitsOf(const MacAddress& mac) {
    std::string text = mac.toString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

/// Why an address is passed over, without the address that the event names already: "held by a
/// live host (...)" for "203.0.113.250 is held by a live host (...)".
std::string skipReason(const Ipv4Address& address, const std::string& reason) {
    const std::string named = address.toString() + " is ";
    return reason.starts_with(named) ? reason.substr(named.size()) : reason;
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
        while (!m_fatal) {
            const Clock::TimePoint began = clock.now();
            round();
            // Events that cannot be written would go unseen: the watch ends after the move in flight.
            if (!m_events.written()) m_fatal = ExitCode::OutputFailed;
            if (m_fatal || m_args.once || stopSignal() != 0) break;
            while (stopSignal() == 0 && clock.now() < began + period)
                clock.sleepFor(std::min(
                    kStopPoll, std::chrono::ceil<std::chrono::milliseconds>(began + period - clock.now())));
            if (stopSignal() != 0) break;
        }
        m_events.clearStatus();
        const int signal = stopSignal();
        json stopped = {{"event", "stopped"},
                        {"signal", signal != 0 ? json(signalName(signal)) : json(nullptr)},
                        {"seen", m_seen},
                        {"moved", m_moved},
                        {"pool_left", poolLeft()}};
        m_events.emit(stopped, std::string(signal != 0 ? "stopped by " + signalName(signal)
                                           : m_fatal   ? "stopped"
                                                       : "done") +
                                   ": " + std::to_string(m_seen) + " seen, " + std::to_string(m_moved) +
                                   " moved, " + poolLeftText(poolLeft()));
        if (m_journal.warnIfFailed(m_context.console) || !m_events.written()) return ExitCode::OutputFailed;
        if (m_fatal) return *m_fatal;
        if (m_args.once && m_failed) return ExitCode::NetworkFailure;
        if (m_args.once && m_unconfirmed) return ExitCode::NotConfirmed;
        return ExitCode::Ok;
    }

  private:
    int stopSignal() const { return caughtSignal(m_context.console); }

    ExitCode startError(const std::string& text, ExitCode code) {
        printError(m_context.console, text);
        return code;
    }

    /// Everything that needs no printer: the arguments, the adapter, the pool, the plan and what
    /// earlier watch runs gave out. A reason not to start is said and returned.
    std::optional<ExitCode> prepare() {
        Console& console = m_context.console;
        if (m_args.pool.empty() && m_args.plan.empty())
            return startError("give --pool A-B or --plan FILE (see --help)", ExitCode::Usage);
        if (const std::optional<std::string> problem =
                parseMaskAndGateway(m_args.mask, m_args.gateway, m_mask, m_gateway))
            return startError(*problem, ExitCode::InvalidInput);
        if (!m_args.onlyMac.empty()) {
            m_onlyMac = macDigits(m_args.onlyMac);
            if (!m_onlyMac)
                return startError("bad --only-mac " + quotedField(m_args.onlyMac) +
                                      " (up to 12 hexadecimal digits, e.g. 02-51-56)",
                                  ExitCode::InvalidInput);
        }
        if (!(m_args.every >= 0.5 && m_args.every <= 3600))
            return startError("--every wants 0.5 to 3600 seconds", ExitCode::InvalidInput);
        if (!m_args.pool.empty()) {
            m_range = ScanTargets::parse(m_args.pool);
            if (!m_range)
                return startError("--pool wants a range (203.0.113.100-203.0.113.199) or a subnet, got " +
                                      quotedField(m_args.pool),
                                  ExitCode::InvalidInput);
            if (m_range->count() > kWatchPoolAddresses)
                return startError("--pool " + m_range->toString() + " holds " +
                                      std::to_string(m_range->count()) + " addresses: at most " +
                                      std::to_string(kWatchPoolAddresses),
                                  ExitCode::InvalidInput);
        }
        const std::optional<LocalInterface> local = m_context.core.localInterface(m_context.local);
        if (!local)
            return startError(failureText(Operation::Assignment, Status::NoLocalAddress, {}, m_context.local),
                              ExitCode::NetworkFailure);
        m_local = *local;
        m_own = m_context.core.ownAddresses();
        if (!m_args.plan.empty())
            if (const std::optional<ExitCode> refused = readPlan()) return refused;

        // Pool addresses that no printer may have are passed over from the start.
        std::vector<std::pair<Ipv4Address, std::string>> skipped;  // said once the watch has started
        std::optional<std::string> firstProblem;
        if (m_range) {
            for (std::uint32_t i = 0; i < m_range->count(); ++i) {
                const Ipv4Address address = Ipv4Address::fromHostOrder(m_range->first.toHostOrder() + i);
                const PlanCheck check = checkAddressPlan({address, m_mask, m_gateway}, m_local, m_own);
                if (!check.problem) {
                    m_pool.push_back(address);
                    continue;
                }
                if (!firstProblem) firstProblem = check.problem->text();
                skipped.emplace_back(address, skipReason(address, check.problem->text()));
            }
            if (m_pool.empty())
                return startError("no address of the pool " + m_range->toString() +
                                      " can be given to a printer: " + *firstProblem,
                                  ExitCode::InvalidInput);
        } else {
            for (const Target& target : m_plan)
                m_pool.push_back(target.address);
            std::sort(m_pool.begin(), m_pool.end());
        }

        if (const std::optional<std::string> problem = m_journal.open())
            return startError(*problem + ": not watching", ExitCode::JournalFailure);
        if (m_journal.enabled()) {
            m_context.run = &m_journal;
            m_journal.setLocal(m_local);
            const JournalReadResult read = readJournal(m_journal.path());
            if (read.error)
                return startError("cannot read the journal " + pathText(m_journal.path()) + ": " +
                                      read.error.message() +
                                      " (what earlier watch runs gave out is not known; --no-journal "
                                      "watches without it)",
                                  ExitCode::InvalidInput);
            for (const JournalRow& entry : journalEntries(read.rows)) {
                if (entry.command != "watch") continue;
                const std::optional<Ipv4Address> address = Ipv4Address::parse(entry.newAddress);
                const std::optional<MacAddress> mac = MacAddress::parse(entry.mac);
                if (!address || !mac || !inPool(*address)) continue;
                if (entry.outcome == JournalOutcome::Sent || entry.outcome == JournalOutcome::Confirmed ||
                    entry.outcome == JournalOutcome::RepliedNotConfirmed)
                    m_given[*address] = {*mac, entry.run};
                else if (const auto earlier = m_given.find(*address);
                         earlier != m_given.end() && earlier->second.mac == *mac)
                    m_given.erase(earlier);
            }
        }

        if (console.stop) console.stop->arm();
        m_run = m_journal.run();
        json started = {{"event", "started"},
                        {"run", m_journal.enabled() ? json(m_run) : json(nullptr)},
                        {"pool", m_range ? json(m_range->toString()) : json(nullptr)},
                        {"pool_size", m_pool.size()},
                        {"free", poolLeft()},
                        {"every", m_args.every},
                        {"local", localJson(m_local)}};
        std::ostringstream every;
        every << m_args.every;
        m_events.emit(started,
                      "watching " +
                          (m_range ? "pool " + m_range->toString() : std::string("the plan's addresses")) +
                          " (" + std::to_string(m_pool.size()) + " addresses, " + std::to_string(poolLeft()) +
                          " free) on " + m_local.name + " " + journalLocalText(m_local) + ", every " +
                          every.str() + " s" + (m_journal.enabled() ? ", run " + m_run : std::string()));
        if (!m_events.written()) return startError("not watching", ExitCode::OutputFailed);
        if (!m_journal.enabled())
            warning("no journal: a later watch may give out again the addresses this one gives");
        for (std::size_t i = 0; i < skipped.size() && i < kMaxListedErrors; ++i)
            sayAddressSkipped(skipped[i].first, skipped[i].second);
        if (skipped.size() > kMaxListedErrors)
            warning(std::to_string(skipped.size() - kMaxListedErrors) + " more pool addresses skipped");
        std::size_t listed = 0;
        for (const auto& [address, given] : m_given) {
            if (++listed <= kMaxListedErrors)
                sayAddressSkipped(address, "given to " + given.mac.toString() + " by run " + given.run);
        }
        if (listed > kMaxListedErrors)
            warning(std::to_string(listed - kMaxListedErrors) + " more pool addresses given by earlier runs");
        return std::nullopt;
    }

    std::optional<ExitCode> readPlan() {
        std::string unreadable;
        std::optional<BatchFile> read = readBatchFile(m_args.plan, m_context.console.in, unreadable);
        if (!read) return startError(unreadable, ExitCode::InvalidInput);
        BatchFile& file = *read;
        printRowErrors(m_context.console, file.errors, file.moreErrors);
        if (!file.errors.empty()) return ExitCode::InvalidInput;
        if (file.targets.empty())
            return startError(m_args.plan + " names no printer", ExitCode::InvalidInput);
        for (Target& target : file.targets) {
            if (!target.mask) target.mask = m_mask;
            if (!target.gateway) target.gateway = m_gateway;
        }
        CheckedTargets checked = checkTargets(file.targets, m_local, m_own);
        for (const Target& target : checked.accepted)
            if (m_range && !m_range->contains(target.address))
                checked.refused.push_back({target.line, target.address.toString() +
                                                            " lies outside the pool " + m_range->toString()});
        for (std::size_t i = 0; i < checked.accepted.size(); ++i)
            for (std::size_t k = 0; k < i; ++k)
                if (checked.accepted[k].address == checked.accepted[i].address)
                    checked.refused.push_back(
                        {checked.accepted[i].line, checked.accepted[i].address.toString() + " repeats line " +
                                                       std::to_string(checked.accepted[k].line)});
        printRowErrors(m_context.console, checked.refused);
        if (!checked.refused.empty()) return ExitCode::InvalidInput;
        m_plan = std::move(checked.accepted);
        return std::nullopt;
    }

    bool inPool(const Ipv4Address& address) const {
        if (m_range) return m_range->contains(address);
        return std::binary_search(m_pool.begin(), m_pool.end(), address);
    }

    std::size_t poolLeft() const {
        return static_cast<std::size_t>(
            std::count_if(m_pool.begin(), m_pool.end(),
                          [&](const Ipv4Address& a) { return !m_held.count(a) && !m_given.count(a); }));
    }

    void warning(const std::string& text) {
        m_events.emit({{"event", "warning"}, {"message", text}}, "warning: " + text);
    }

    /// A condition that may come back every round (a failure, a warning of the reading) is said
    /// when it is new and again only after kRepeatAfterRounds.
    bool sayAgain(const std::string& text) {
        const auto said = m_said.find(text);
        if (said != m_said.end() && m_round < said->second + kRepeatAfterRounds) return false;
        if (m_said.size() >= kRememberedWarnings) m_said.clear();
        m_said[text] = m_round;
        return true;
    }

    void failure(const std::string& text) {
        m_failed = true;
        if (sayAgain(text)) m_events.emit({{"event", "failure"}, {"message", text}}, "failure: " + text);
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
            if (sayAgain(line)) warning(line);
        }
    }

    json printerFields(const Tracked& printer) const {
        return {{"mac", printable(printer.macText)},
                {"serial", printable(printer.serial)},
                {"address", printer.address.toString()}};
    }
    std::string printerText(const Tracked& printer) const {
        return printable(printer.macText) + " serial " + printable(printer.serial);
    }

    void leaveAlone(Tracked& printer, const std::string& reason) {
        printer.leftAlone = true;
        sayLeftAlone(printer, reason);
    }

    void sayLeftAlone(const Tracked& printer, const std::string& reason) {
        json event = printerFields(printer);
        event["event"] = "left_alone";
        event["reason"] = reason;
        m_events.emit(event, "left alone " + printerText(printer) + " at " + printer.address.toString() +
                                 ": " + reason);
    }

    /// An address found in use or refused by the rules: passed over for the rest of the run.
    void skipAddress(const Ipv4Address& address, const std::string& said) {
        m_held.insert(address);
        sayAddressSkipped(address, skipReason(address, said));
    }

    void sayAddressSkipped(const Ipv4Address& address, const std::string& reason) {
        m_events.emit({{"event", "address_skipped"}, {"address", address.toString()}, {"reason", reason}},
                      "address " + address.toString() + " skipped: " + reason);
    }

    /// The plan's line for a printer; none when it names the printer nowhere.
    const Target* planned(const Tracked& printer) const {
        for (const Target& target : m_plan)
            if (target.serial ? *target.serial == printer.serial : target.mac == printer.mac) return &target;
        return nullptr;
    }

    /// Why a printer is never moved, or none.
    std::optional<std::string> leftAloneReason(const Tracked& printer,
                                               const std::map<std::string, int>& serials) {
        if (!printer.mac) return checkPrinterMac(printer.macText).problem->text();
        if (m_onlyMac && !digitsOf(*printer.mac).starts_with(*m_onlyMac))
            return "filtered by --only-mac " + printable(m_args.onlyMac);
        if (!m_args.onlySerial.empty() && !printer.serial.starts_with(m_args.onlySerial))
            return "filtered by --only-serial " + printable(m_args.onlySerial);
        if (m_plan.empty()) return std::nullopt;
        const Target* line = planned(printer);
        if (!line) return std::string("not in the plan");
        if (line->serial && serials.at(printer.serial) > 1)
            return "its serial " + quotedField(printer.serial) + " is answered by more than one printer";
        return std::nullopt;
    }

    /// Whether the printer answers from where it belongs: a pool address, or its plan's.
    bool atHome(const Tracked& printer) const {
        std::vector<Ipv4Address> at = printer.alsoAt;
        at.push_back(printer.address);
        if (!m_plan.empty()) {
            const Target* target = planned(printer);
            return target && std::find(at.begin(), at.end(), target->address) != at.end();
        }
        return std::any_of(at.begin(), at.end(), [&](const Ipv4Address& a) { return inPool(a); });
    }

    /// Follows the round's printers, in the order of their first answers; the ones to move now.
    std::vector<Tracked*> follow(const DiscoveryResult& found) {
        std::map<std::string, int> serials;             // printers of the round that answer with each serial
        std::map<Ipv4Address, std::size_t> followedAt;  // printers followed that answer from each address
        std::size_t untracked = 0;
        std::vector<Tracked*> round;
        for (const PrinterInfo& answer : found.printers)
            ++serials[answer.serial];
        for (const auto& [key, printer] : m_tracked)
            ++followedAt[printer.address];
        for (const PrinterInfo& answer : found.printers) {
            const std::string key = printerKey(answer.mac);
            auto it = m_tracked.find(key);
            const bool isNew = it == m_tracked.end();
            if (isNew) {
                std::size_t& atItsAddress = followedAt[answer.address];
                if (m_tracked.size() >= kWatchTrackedPrinters || atItsAddress >= kWatchPrintersPerAddress) {
                    ++untracked;
                    continue;
                }
                ++atItsAddress;
                it = m_tracked.emplace(key, Tracked{}).first;
                it->second.key = key;
                it->second.order = m_nextOrder++;
            }
            Tracked& printer = it->second;
            printer.macText = answer.mac;
            printer.serial = answer.serial;
            printer.address = answer.address;
            printer.lastSeen = m_round;
            printer.alsoAt.clear();
            const MacCheck check = checkPrinterMac(answer.mac);
            printer.mac = check.problem ? std::nullopt : std::optional(check.mac);
            for (const PrinterInfo& other : found.otherSources)
                if (printerKey(other.mac) == key && printer.alsoAt.size() < 8)
                    printer.alsoAt.push_back(other.address);
            if (isNew) {
                ++m_seen;
                json event = printerFields(printer);
                event["event"] = "seen";
                m_events.emit(event, "seen " + printerText(printer) + " at " + answer.address.toString());
            }
            round.push_back(&printer);
        }
        if (untracked > 0 && sayAgain("untracked " + std::to_string(untracked))) {
            const std::string bound = "at most " + std::to_string(kWatchTrackedPrinters) +
                                      " printers are followed at once, " +
                                      std::to_string(kWatchPrintersPerAddress) + " from one address";
            m_events.emit({{"event", "dropped"}, {"printers", untracked}, {"reason", bound}},
                          "dropped " + std::to_string(untracked) + " printers: " + bound);
        }
        // Printers gone for long are forgotten; what they were given stays given.
        for (auto it = m_tracked.begin(); it != m_tracked.end();)
            it =
                it->second.lastSeen + kWatchForgetAfterRounds < m_round ? m_tracked.erase(it) : std::next(it);

        std::vector<Tracked*> movers;
        for (Tracked* printer : round) {
            if (printer->leftAlone || printer->givenUp) continue;
            if (const std::optional<std::string> reason = leftAloneReason(*printer, serials)) {
                leaveAlone(*printer, *reason);
                continue;
            }
            if (atHome(*printer)) {
                if (!printer->moved && !printer->homeSaid) {
                    printer->homeSaid = true;
                    sayLeftAlone(*printer, m_plan.empty() ? "answers from a pool address"
                                                          : "answers from its plan's address");
                }
                continue;
            }
            movers.push_back(printer);
        }
        std::sort(movers.begin(), movers.end(), byAppearance);
        return movers;
    }

    /// The pool address a printer was given by an earlier move, while it is not found held.
    std::optional<Ipv4Address> ownPoolAddress(const Tracked& printer,
                                              const std::set<Ipv4Address>& chosen) const {
        for (const auto& [address, given] : m_given)
            if (given.mac == *printer.mac && !m_held.count(address) && !chosen.count(address)) return address;
        return std::nullopt;
    }

    /// Up to `count` of the lowest pool addresses that are not given, held or chosen. An address
    /// that another printer of the round answers from is passed over for good (and said so).
    std::vector<Ipv4Address> freePoolAddresses(std::size_t count, const std::vector<PrinterInfo>& known,
                                               const std::set<Ipv4Address>& chosen) {
        std::vector<Ipv4Address> free;
        for (const Ipv4Address& address : m_pool) {
            if (free.size() >= count) break;
            if (m_held.count(address) || m_given.count(address) || chosen.count(address)) continue;
            const auto holder = std::find_if(known.begin(), known.end(),
                                             [&](const PrinterInfo& p) { return p.address == address; });
            if (holder != known.end()) {
                skipAddress(address, "held by printer " + printable(holder->serial) + " (" +
                                         printable(holder->mac) + ")");
                continue;
            }
            free.push_back(address);
        }
        return free;
    }

    void round() {
        ++m_round;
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
        std::vector<Tracked*> movers = follow(found);
        if (!movers.empty() && stopSignal() == 0) move(movers, found);
        m_events.status("watching: " + std::to_string(m_seen) + " seen, " + std::to_string(m_moved) +
                        " moved, " + poolLeftText(poolLeft()));
    }

    /// Which of `targets` may not be sent, and why: the address check (which settles the mask and
    /// gateway of the others) and the conflict probe, all at once. None when the probe could not
    /// run (said as a failure). The targets' addresses are distinct.
    std::optional<std::vector<std::optional<std::string>>> refusals(std::vector<Target>& targets,
                                                                    const DiscoveryResult& found) {
        std::vector<std::optional<std::string>> why(targets.size());
        const auto indexOf = [&](const Ipv4Address& address) {
            return static_cast<std::size_t>(
                std::find_if(targets.begin(), targets.end(),
                             [&](const Target& t) { return t.address == address; }) -
                targets.begin());
        };
        const CheckedTargets checked = checkTargets(targets, m_local, m_own);
        for (std::size_t i = 0; i < checked.refused.size() && i < checked.refusedTargets.size(); ++i)
            why[indexOf(checked.refusedTargets[i].address)] = checked.refused[i].message;
        for (const Target& target : checked.accepted)
            targets[indexOf(target.address)] = target;
        if (checked.accepted.empty()) return why;
        const ConflictCheck check = findConflicts(m_context, checked.accepted, m_local, found.printers);
        if (check.failure) {
            failure(*check.failure);
            return std::nullopt;
        }
        for (std::size_t k = 0; k < check.conflicts.size() && k < check.conflicting.size(); ++k)
            why[indexOf(checked.accepted[check.conflicting[k]].address)] = check.conflicts[k].message;
        return why;
    }

    /// The plan's address of each printer, unless it was given to another printer or is in use:
    /// then the printer is left alone (a plan names no other address for it).
    bool placeFromPlan(const std::vector<Tracked*>& movers, const DiscoveryResult& found,
                       std::vector<Move>& moves) {
        std::vector<Target> trial;
        std::vector<Tracked*> printers;
        for (Tracked* printer : movers) {
            Target target = *planned(*printer);
            target.mac = *printer->mac;
            if (const auto given = m_given.find(target.address);
                given != m_given.end() && given->second.mac != target.mac) {
                giveUp(*printer, "its plan's address " + target.address.toString() + " was given to " +
                                     given->second.mac.toString() + " by run " + given->second.run);
                continue;
            }
            trial.push_back(target);
            printers.push_back(printer);
        }
        if (trial.empty()) return true;
        const std::optional<std::vector<std::optional<std::string>>> why = refusals(trial, found);
        if (!why) return false;
        for (std::size_t i = 0; i < trial.size(); ++i) {
            if ((*why)[i])
                giveUp(*printers[i], "its plan's address cannot be given: " + *(*why)[i]);
            else
                moves.push_back({printers[i], trial[i]});
        }
        return true;
    }

    /// Pool addresses for the printers, in their order of appearance: each one's own address of an
    /// earlier move if it had one, else the lowest free ones. A few more than needed are probed at
    /// once, so that a held address costs no second probe; one found held is passed over for good.
    bool placeFromPool(const std::vector<Tracked*>& movers, const DiscoveryResult& found,
                       std::vector<Move>& moves, std::size_t& waiting) {
        const auto placed = [&](const Tracked* printer) {
            return std::any_of(moves.begin(), moves.end(),
                               [&](const Move& m) { return m.printer == printer; });
        };
        std::vector<Tracked*> pending = movers;
        std::set<Ipv4Address> chosen;
        // Probed, free and checked (the mask and gateway settled), not handed out yet; lowest first.
        std::vector<Target> clean;
        for (int probe = 0; probe < kProbesPerRound && !pending.empty(); ++probe) {
            std::vector<Target> trial;
            std::vector<Tracked*> owners;  // null: a fresh pool address
            std::size_t fresh = 0;
            for (Tracked* printer : pending) {
                const std::optional<Ipv4Address> own = ownPoolAddress(*printer, chosen);
                if (!own) {
                    ++fresh;
                    continue;
                }
                chosen.insert(*own);
                trial.push_back({0, *printer->mac, *own, m_mask, m_gateway, {}});
                owners.push_back(printer);
            }
            const std::size_t wanted = fresh > clean.size() ? fresh - clean.size() + kSpareAddresses : 0;
            for (const Ipv4Address& address : freePoolAddresses(wanted, found.printers, chosen)) {
                chosen.insert(address);
                trial.push_back({0, MacAddress{}, address, m_mask, m_gateway, {}});
                owners.push_back(nullptr);
            }
            std::optional<std::vector<std::optional<std::string>>> why;
            if (!trial.empty()) {
                why = refusals(trial, found);
                if (!why) return false;
            }
            std::vector<Tracked*> next;
            for (std::size_t i = 0; i < trial.size(); ++i) {
                if ((*why)[i]) {
                    skipAddress(trial[i].address, *(*why)[i]);
                    if (owners[i]) next.push_back(owners[i]);
                } else if (owners[i]) {
                    moves.push_back({owners[i], trial[i]});
                } else {
                    clean.push_back(trial[i]);
                }
            }
            std::sort(clean.begin(), clean.end(),
                      [](const Target& a, const Target& b) { return a.address < b.address; });
            for (Tracked* printer : pending) {
                if (placed(printer) || std::find(next.begin(), next.end(), printer) != next.end()) continue;
                if (clean.empty()) {
                    next.push_back(printer);
                    continue;
                }
                Target target = clean.front();
                target.mac = *printer->mac;
                clean.erase(clean.begin());
                moves.push_back({printer, target});
            }
            std::sort(next.begin(), next.end(), byAppearance);
            pending = std::move(next);
            if (pending.empty()) break;
            if (clean.empty() && freePoolAddresses(1, found.printers, chosen).empty()) {
                waiting = pending.size();  // the pool is used up; the others try again next round
                break;
            }
        }
        // Sent and said in their order of appearance.
        std::sort(moves.begin(), moves.end(),
                  [](const Move& a, const Move& b) { return byAppearance(a.printer, b.printer); });
        return true;
    }

    void move(std::vector<Tracked*> movers, const DiscoveryResult& found) {
        if (!m_events.written()) return;  // no move that nobody would see
        if (movers.size() > kWatchMovesPerRound) movers.resize(kWatchMovesPerRound);
        AssignmentLock lock = m_context.core.lockAssignments();
        if (!lock.held()) {
            failure(lock.state == AssignmentLock::State::Busy
                        ? std::string(kAssignmentLockBusy) + ": waiting"
                        : "could not take the machine-wide assignment lock" +
                              (lock.error ? ": " + lock.error.message() : std::string()));
            return;
        }
        std::vector<Move> moves;
        std::size_t waiting = 0;
        if (!(m_plan.empty() ? placeFromPool(movers, found, moves, waiting)
                             : placeFromPlan(movers, found, moves)))
            return;
        if (waiting > 0 && sayAgain("pool used up " + std::to_string(waiting)))
            m_events.emit({{"event", "pool_used_up"}, {"waiting", waiting}},
                          "pool used up: " + std::to_string(waiting) + " printer" +
                              (waiting == 1 ? "" : "s") + " wait for an address");
        if (moves.empty() || stopSignal() != 0) return;

        std::vector<Target> targets;
        for (const auto& [printer, target] : moves) {
            targets.push_back(target);
            m_given[target.address] = {target.mac, m_run};
            json event = printerFields(*printer);
            event.erase("address");
            event.update({{"event", "moving"},
                          {"from", printer->address.toString()},
                          {"to", target.address.toString()},
                          {"mask", target.mask->toString()},
                          {"gateway", target.gateway->toString()},
                          {"attempt", printer->attempts + 1}});
            m_events.emit(event, "moving " + printerText(*printer) + " " + printer->address.toString() +
                                     " -> " + target.address.toString() + " (mask " +
                                     target.mask->toString() + ", gateway " + target.gateway->toString() +
                                     "), attempt " + std::to_string(printer->attempts + 1) + " of " +
                                     std::to_string(kWatchAttempts));
        }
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
        for (std::size_t i = 0; i < report.results.size() && i < moves.size(); ++i)
            settle(*moves[i].printer, report.results[i]);
        if (m_journal.failure()) m_fatal = ExitCode::JournalFailure;
    }

    void settle(Tracked& printer, const TargetResult& result) {
        const std::string to = result.target.address.toString();
        json event = printerFields(printer);
        event.erase("address");
        if (result.outcome == Outcome::Confirmed) {
            event.update({{"event", "confirmed"},
                          {"from", printer.address.toString()},
                          {"to", to},
                          {"attempt", printer.attempts + 1}});
            m_events.emit(event, "confirmed " + printerText(printer) + " at " + to);
            printer.moved = true;
            printer.attempts = 0;
            ++m_moved;
            return;
        }
        ++printer.attempts;
        m_unconfirmed = true;
        const bool retry = printer.attempts < kWatchAttempts && !m_args.once;
        event.update({{"event", "not_confirmed"},
                      {"to", to},
                      {"status", outcomeKey(result.outcome)},
                      {"seen", result.seen ? json(*result.seen) : json(nullptr)},
                      {"attempt", printer.attempts},
                      {"retry", retry}});
        m_events.emit(event, "not confirmed " + printerText(printer) + " at " + to + ": " +
                                 std::string(outcomeText(result.outcome)) +
                                 (result.seen ? "; " + *result.seen : "") + "; attempt " +
                                 std::to_string(printer.attempts) + " of " + std::to_string(kWatchAttempts) +
                                 (retry ? ", again in the next round" : ""));
        if (retry) return;
        // A printer that took no request and was never seen at the address leaves it free.
        if (result.outcome == Outcome::NoAnswer && result.answersFrom != result.target.address)
            m_given.erase(result.target.address);
        if (printer.attempts >= kWatchAttempts) {
            printer.givenUp = true;
            json given = printerFields(printer);
            given.erase("address");
            given.update({{"event", "given_up"}, {"to", to}, {"attempts", printer.attempts}});
            m_events.emit(given, "given up " + printerText(printer) + ": not confirmed after " +
                                     std::to_string(printer.attempts) + " attempts, left alone");
        }
    }

    void giveUp(Tracked& printer, const std::string& reason) {
        printer.givenUp = true;
        json event = printerFields(printer);
        event.update({{"event", "given_up"}, {"reason", reason}, {"attempts", printer.attempts}});
        m_events.emit(event, "given up " + printerText(printer) + ": " + reason + ", left alone");
    }

    Context& m_context;
    const WatchArgs& m_args;
    Events m_events;
    RunJournal m_journal;
    std::string m_run;
    std::optional<Ipv4Address> m_mask;
    std::optional<Ipv4Address> m_gateway;
    std::optional<std::string> m_onlyMac;
    std::optional<ScanTargets> m_range;
    std::vector<Target> m_plan;
    LocalInterface m_local;
    std::vector<Ipv4Address> m_own;
    std::vector<Ipv4Address> m_pool;       ///< the addresses to give, lowest first
    std::map<Ipv4Address, Given> m_given;  ///< never given to another printer
    std::set<Ipv4Address> m_held;          ///< found in use or unusable: passed over
    std::map<std::string, Tracked> m_tracked;
    std::map<std::string, std::uint64_t> m_said;
    std::uint64_t m_round = 0;
    std::uint64_t m_nextOrder = 0;
    std::size_t m_seen = 0;
    std::size_t m_moved = 0;
    bool m_unconfirmed = false;
    bool m_failed = false;  ///< a step failed (discovery, probe, lock, sending)
    std::optional<ExitCode> m_fatal;
};

}  // namespace

ExitCode runWatch(Context& context, const WatchArgs& args) {
    Watch watch(context, args);
    return watch.run();
}

}  // namespace quorvex::cli
