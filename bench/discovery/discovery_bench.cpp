// Discovery and batch assignment at the lab's full size, through the exported class: how many
// printers each call finds, how long each call takes, what one call costs in memory, and how
// many replies a full 32-entry batch collects. Runs in the PC namespace of a lab (run.sh).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvexDLL.h"
#include "lab_state.h"

namespace {

using Seconds = std::chrono::duration<double>;

struct Call {
    int result = 0;
    int found = 0;
    double seconds = 0;
};

constexpr int kSlots = 255;

Call discoverOnce(std::vector<std::string>* records = nullptr) {
    static char slots[kSlots][PRINTER_RECORD_SIZE];
    std::memset(slots, 0, sizeof slots);
    int count = kSlots;
    CQuorvexDLL dll;
    const auto start = std::chrono::steady_clock::now();
    Call call;
    call.result = dll.fnGetPrinterInfo(slots, &count);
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

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::optional<quorvex::lab::State> lab = quorvex::lab::loadState();
    if (!lab) {
        std::fprintf(stderr, "discovery bench: not inside a lab (QUORVEX_LAB_STATE unset)\n");
        return 1;
    }
    const int printers = static_cast<int>(lab->printers.size());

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
    int complete = 0, minFound = printers, maxFound = 0;
    double minTime = 1e9, maxTime = 0, sumTime = 0;
    for (const Call& c : results) {
        complete += c.result == 0 && c.found == printers;
        minFound = std::min(minFound, c.found);
        maxFound = std::max(maxFound, c.found);
        minTime = std::min(minTime, c.seconds);
        maxTime = std::max(maxTime, c.seconds);
        sumTime += c.seconds;
    }

    // A full batch: move the 32 foreign printers onto silent addresses of the PC's network.
    std::vector<const quorvex::lab::Printer*> foreign;
    for (const auto& p : lab->printers)
        if (p.segment == "foreign") foreign.push_back(&p);
    std::istringstream silentWords(lab->value("LAB_SILENT"));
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
    std::vector<std::string> afterMove;
    const Call check = discoverOnce(&afterMove);

    std::printf("\nDiscovery and assignment, %d printers (%d in the foreign segment), %d calls\n\n", printers,
                static_cast<int>(foreign.size()), calls);
    std::printf("| %-44s | %-26s | %-22s | %-4s |\n", "measure", "measured", "goal", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(28, '-').c_str(),
                std::string(24, '-').c_str(), std::string(6, '-').c_str());
    row("first call: records exact", exact ? "yes" : "no", "yes", exact);
    row("calls finding every printer", format("%.0f / %.0f", complete, calls), "all", complete == calls);
    row("printers found per call (min .. max)", format("%.0f .. %.0f", minFound, maxFound),
        std::to_string(printers) + " every call", minFound == printers);
    row("wall time per call (min / mean / max)",
        format("%.3f / %.3f / %.3f s", minTime, sumTime / calls, maxTime), "0.500 .. 0.600 s",
        minTime >= 0.5 && maxTime <= 0.6);
    row("peak memory after first call (max RSS)",
        format("%.0f KiB (+%.0f KiB)", static_cast<double>(after), static_cast<double>(after - before)),
        "(reported)", true);
    row("batch: replies collected", format("%.0f / %.0f", static_cast<double>(gotReplies.size()), entryCount),
        "32 / 32", batchResult == 0 && entryCount == 32 && gotReplies == expectedReplies);
    row("batch: printers really moved", format("%.0f / %.0f", moved, entryCount), "32 / 32", moved == 32);
    row("batch: wall time", format("%.3f s", batchSeconds), "0.500 .. 0.600 s",
        batchSeconds >= 0.5 && batchSeconds <= 0.6);
    row("discovery after the batch", format("%.0f / %.0f", check.found, printers), "all",
        check.result == 0 && check.found == printers);
    std::printf("\n");
    return 0;
}
