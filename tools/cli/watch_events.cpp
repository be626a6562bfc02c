#include "watch_events.h"

#include "output.h"

namespace quorvex::cli {

namespace {

// Events keep their fields in the order they are written: time and event first.
using json = nlohmann::ordered_json;

json printerFields(const EventPrinter& printer) {
    return {{"mac", printable(printer.macText)},
            {"serial", printable(printer.serial)},
            {"address", printer.address.toString()}};
}

/// The fields of a move's event: the printer's, without where it answers from (its "from").
json moveFields(const EventPrinter& printer) {
    json event = printerFields(printer);
    event.erase("address");
    return event;
}

std::string printerText(const EventPrinter& printer) {
    return printable(printer.macText) + " serial " + printable(printer.serial);
}

WatchEventLine describe(const SeenEvent& e) {
    json event = printerFields(e.printer);
    event["event"] = "seen";
    return {event, "seen " + printerText(e.printer) + " at " + e.printer.address.toString()};
}

WatchEventLine describe(const LeftAloneEvent& e) {
    json event = printerFields(e.printer);
    event["event"] = "left_alone";
    event["reason"] = e.reason;
    return {event,
            "left alone " + printerText(e.printer) + " at " + e.printer.address.toString() + ": " + e.reason};
}

WatchEventLine describe(const AddressSkippedEvent& e) {
    return {{{"event", "address_skipped"}, {"address", e.address.toString()}, {"reason", e.reason}},
            "address " + e.address.toString() + " skipped: " + e.reason};
}

WatchEventLine describe(const AddressDeferredEvent& e) {
    return {{{"event", "address_deferred"}, {"address", e.address.toString()}, {"reason", e.reason}},
            "address " + e.address.toString() + " deferred: " + e.reason + " (asked again in a later round)"};
}

WatchEventLine describe(const WaitingEvent& e) {
    json event = printerFields(e.printer);
    event.update({{"event", "waiting"}, {"reason", e.reason}});
    return {event,
            "waiting " + printerText(e.printer) + " at " + e.printer.address.toString() + ": " + e.reason};
}

WatchEventLine describe(const DroppedEvent& e) {
    const std::string bound = "at most " + std::to_string(kWatchTrackedPrinters) +
                              " printers are followed at once, " + std::to_string(kWatchPrintersPerAddress) +
                              " from one address";
    return {{{"event", "dropped"}, {"printers", e.printers}, {"reason", bound}},
            "dropped " + std::to_string(e.printers) + " printers: " + bound};
}

WatchEventLine describe(const PoolUsedUpEvent& e) {
    return {{{"event", "pool_used_up"}, {"waiting", e.waiting}},
            "pool used up: " + std::to_string(e.waiting) + " printer" + (e.waiting == 1 ? "" : "s") +
                " wait for an address"};
}

WatchEventLine describe(const MovingEvent& e) {
    const Target& target = e.target;
    json event = moveFields(e.printer);
    event.update({{"event", "moving"},
                  {"from", e.printer.address.toString()},
                  {"to", target.address.toString()},
                  {"mask", target.mask->toString()},
                  {"gateway", target.gateway->toString()},
                  {"attempt", e.attempt}});
    return {event, "moving " + printerText(e.printer) + " " + e.printer.address.toString() + " -> " +
                       target.address.toString() + " (mask " + target.mask->toString() + ", gateway " +
                       target.gateway->toString() + "), attempt " + std::to_string(e.attempt) + " of " +
                       std::to_string(kWatchAttempts)};
}

WatchEventLine describe(const ConfirmedEvent& e) {
    const std::string to = e.to.toString();
    json event = moveFields(e.printer);
    event.update(
        {{"event", "confirmed"}, {"from", e.printer.address.toString()}, {"to", to}, {"attempt", e.attempt}});
    return {event, "confirmed " + printerText(e.printer) + " at " + to};
}

WatchEventLine describe(const NotConfirmedEvent& e) {
    const std::string to = e.to.toString();
    json event = moveFields(e.printer);
    event.update({{"event", "not_confirmed"},
                  {"to", to},
                  {"status", outcomeKey(e.outcome)},
                  {"seen", e.seen ? json(*e.seen) : json(nullptr)},
                  {"attempt", e.attempt},
                  {"retry", e.retry}});
    return {event, "not confirmed " + printerText(e.printer) + " at " + to + ": " +
                       std::string(outcomeText(e.outcome)) + (e.seen ? "; " + *e.seen : "") + "; attempt " +
                       std::to_string(e.attempt) + " of " + std::to_string(kWatchAttempts) +
                       (e.retry ? ", again in the next round" : "")};
}

WatchEventLine describe(const GivenUpEvent& e) {
    json event = printerFields(e.printer);
    event.update({{"event", "given_up"}, {"reason", e.reason}, {"attempts", e.attempts}});
    return {event, "given up " + printerText(e.printer) + ": " + e.reason + ", left alone"};
}

WatchEventLine describe(const AttemptsSpentEvent& e) {
    json event = moveFields(e.printer);
    event.update({{"event", "given_up"}, {"to", e.to.toString()}, {"attempts", e.attempts}});
    return {event, "given up " + printerText(e.printer) + ": not confirmed after " +
                       std::to_string(e.attempts) + " attempts, left alone"};
}

WatchEventLine describe(const WarningEvent& e) {
    return {{{"event", "warning"}, {"message", e.message}}, "warning: " + e.message};
}

WatchEventLine describe(const FailureEvent& e) {
    return {{{"event", "failure"}, {"message", e.message}}, "failure: " + e.message};
}

}  // namespace

WatchEventLine describeWatchEvent(const WatchEvent& event) {
    return std::visit([](const auto& e) { return describe(e); }, event);
}

}  // namespace quorvex::cli
