// Discovery and batch assignment at the lab's full size, through the exported class: how many
// printers each call finds, how long each call takes, what one call costs in memory, and (when
// the lab has foreign printers) how many replies a full 32-entry batch collects. The caller's
// array has a slot for every printer of the lab, 255 at least. Runs in the PC namespace of a lab
// (run.sh). Usage: quorvex_bench_discovery [CALLS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvexDLL.h"
#include "lab_state.h"
#include "quorvex/discovery.h"

namespace {

using Seconds = std::chrono::duration<double>;

struct Call {
    int result = 0;
    int found = 0;
    double seconds = 0;
};

int g_slots = 255;

Call discoverOnce(std::vector<std::string>* records = nullptr) {
    static std::unique_ptr<char[][PRINTER_RECORD_SIZE]> slots;
    if (!slots) slots.reset(new char[g_slots][PRINTER_RECORD_SIZE]);
    std::memset(slots.get(), 0, static_cast<std::size_t>(g_slots) * PRINTER_RECORD_SIZE);
    int count = g_slots;
    CQuorvexDLL dll;
    const auto start = std::chrono::steady_clock::now();
    Call call;
    call.result = dll.fnGetPrinterInfo(slots.get(), &count);
    call.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    call.found = count;
    if (records)
        for (int i = 0; i < count; ++i)
            records->emplace_back(slots[i]);
    return call;
}

long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void row(const std::string& what, const std::string& measured, const std::string& goal, bool met) {
    std::printf("| %-44s | %-26s | %-22s | %-4s |\n", what.c_str(), measured.c_str(), goal.c_str(),
                met ? "met" : "MISS");
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

/// What the timed calls found and how long they took.
struct Summary {
    int complete = 0, minFound = 0, maxFound = 0;
    double minTime = 1e9, maxTime = 0, sumTime = 0, medianTime = 0;
    std::string eachCall;  ///< " found:seconds" for every call
};

Summary summarise(const std::vector<Call>& results, int printers) {
    Summary s;
    s.minFound = printers;
    std::vector<double> times;
    for (const Call& c : results) {
        s.complete += c.result == 0 && c.found == printers;
        s.minFound = std::min(s.minFound, c.found);
        s.maxFound = std::max(s.maxFound, c.found);
        s.minTime = std::min(s.minTime, c.seconds);
        s.maxTime = std::max(s.maxTime, c.seconds);
        s.sumTime += c.seconds;
        times.push_back(c.seconds);
        s.eachCall += format(" %.0f", c.result == 0 ? c.found : -1) + format(":%.3f", c.seconds);
    }
    std::sort(times.begin(), times.end());
    s.medianTime = times.size() % 2 ? times[times.size() / 2]
                                    : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    return s;
}

/// A full batch, where the lab has foreign printers: moves 32 of them onto silent addresses of
/// the PC's network, then discovers once more; prints its rows. False when a goal is missed.
bool batchRows(const quorvex::lab::State& lab, int printers) {
    std::vector<const quorvex::lab::Printer*> foreign;
    for (const auto& p : lab.printers)
        if (p.segment == "foreign") foreign.push_back(&p);
    if (foreign.empty()) return true;
    std::istringstream silentWords(lab.value("LAB_SILENT"));
    std::vector<std::string> silent;
    for (std::string word; silentWords >> word;)
        silent.push_back(word);
    static char entries[BATCH_SLOTS][BATCH_ENTRY_SIZE];
    static char replies[REPLY_SLOTS][REPLY_RECORD_SIZE];
    const int entryCount =
        static_cast<int>(std::min({foreign.size(), silent.size(), std::size_t{BATCH_SLOTS}}));
    std::set<std::string> expectedReplies;
    for (int i = 0; i < entryCount; ++i) {
        std::snprintf(entries[i], BATCH_ENTRY_SIZE, "%s\n%s", foreign[i]->mac.c_str(), silent[i].c_str());
        expectedReplies.insert(foreign[i]->mac + " ADDRESS SET " + silent[i]);
    }
    int replyCount = BATCH_SLOTS;
    CQuorvexDLL dll;
    const auto start = std::chrono::steady_clock::now();
    const int batchResult = dll.fnBatchSetAddr(entries, &replyCount, replies, nullptr, nullptr);
    const double batchSeconds = Seconds(std::chrono::steady_clock::now() - start).count();
    std::set<std::string> gotReplies;
    for (int i = 0; batchResult == 0 && i < replyCount; ++i)
        gotReplies.insert(replies[i]);
    int moved = 0;
    for (int i = 0; i < entryCount; ++i) {
        const auto held = quorvex::lab::addressesOf(foreign[i]->ns);
        moved += std::find(held.begin(), held.end(), silent[i] + "/24") != held.end();
    }
    const Call check = discoverOnce();
    const bool replied = batchResult == 0 && entryCount == 32 && gotReplies == expectedReplies;
    row("batch: replies collected", format("%.0f / %.0f", static_cast<double>(gotReplies.size()), entryCount),
        "32 / 32", replied);
    row("batch: printers really moved", format("%.0f / %.0f", moved, entryCount), "32 / 32", moved == 32);
    row("batch: wall time", format("%.3f s", batchSeconds), "0.500 .. 0.600 s",
        batchSeconds >= 0.5 && batchSeconds <= 0.6);
    const bool found = check.result == 0 && check.found == printers;
    row("discovery after the batch", format("%.0f / %.0f", check.found, printers), "all", found);
    return replied && moved == 32 && found;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::optional<quorvex::lab::State> lab = quorvex::lab::loadState();
    if (!lab) {
        std::fprintf(stderr, "discovery bench: not inside a lab (QUORVEX_LAB_STATE unset)\n");
        return 1;
    }
    const int printers = static_cast<int>(lab->printers.size());
    g_slots = std::max(g_slots, printers);

    // Memory: the first call in a fresh process, against what the process held before it.
    const long before = maxResidentKiB();
    std::vector<std::string> first;
    const Call warm = discoverOnce(&first);
    const long after = maxResidentKiB();
    std::set<std::string> expected;
    for (const auto& p : lab->printers)
        expected.insert(p.mac + "\n" + p.serial + "\n" + p.address);
    const bool exact = warm.result == 0 && std::set<std::string>(first.begin(), first.end()) == expected &&
                       static_cast<int>(first.size()) == printers;

    std::vector<Call> results;
    for (int i = 0; i < calls; ++i)
        results.push_back(discoverOnce());
    const Summary timed = summarise(results, printers);

    std::printf("\nDiscovery, %d printers in %s (%d in the foreign segment), %d calls\n\n", printers,
                lab->value("LAB_SUBNET").c_str(),
                static_cast<int>(std::count_if(lab->printers.begin(), lab->printers.end(),
                                               [](const auto& p) { return p.segment == "foreign"; })),
                calls);
    std::printf("| %-44s | %-26s | %-22s | %-4s |\n", "measure", "measured", "goal", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(28, '-').c_str(),
                std::string(24, '-').c_str(), std::string(6, '-').c_str());
    row("first call: records exact", exact ? "yes" : "no", "yes", exact);
    row("calls finding every printer", format("%.0f / %.0f", timed.complete, calls), "all",
        timed.complete == calls);
    row("printers found per call (min .. max)", format("%.0f .. %.0f", timed.minFound, timed.maxFound),
        std::to_string(printers) + " every call", timed.minFound == printers);
    // The window plus the reading: up to a /24's worth of printers that takes under 0.1 s; for
    // more, the library reads on for at most kDrainLimit past the window while answers arrive.
    const double longest = printers <= 255 ? 0.6 : 0.5 + quorvex::kDrainLimit.count() / 1000.0;
    row("wall time per call (min / median / max)",
        format("%.3f / %.3f / %.3f s", timed.minTime, timed.medianTime, timed.maxTime),
        format("0.500 .. %.3f s", longest), timed.minTime >= 0.5 && timed.maxTime <= longest);
    row("wall time per call (mean)", format("%.3f s", timed.sumTime / calls), "(reported)", true);
    row("peak memory after first call (max RSS)",
        format("%.0f KiB (+%.0f KiB)", static_cast<double>(after), static_cast<double>(after - before)),
        "(reported)", true);
    const bool batched = batchRows(*lab, printers);
    std::printf("\nEvery call, found:seconds (-1: the call failed):%s\n\n", timed.eachCall.c_str());
    return timed.complete == calls && exact && batched ? 0 : 1;
}
