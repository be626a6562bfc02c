// The desktop program's sending (app/core's SendRun: check, conflict probes, the batch through the
// exported class, the confirmation) over the real library, without a window: one batch from a file
// of "MAC ADDRESS" lines, timed. Prints "MS CONFIRMED TOTAL".
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QuorvexDLL.h"
#include "core/LibraryServices.h"
#include "core/SendSequence.h"

namespace {

// The wait popup and the message boxes, answered at once: the work runs on this thread.
class InlineUi final : public qvx::core::PageUi {
  public:
    bool behindPopup(const std::function<void()>& work) override {
        work();
        return true;
    }
    bool askOkCancel(const qvx::core::UserText&) override { return true; }
    void show(const qvx::core::UserText&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex-bench-sendrun FILE  (lines: MAC ADDRESS)\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<qvx::core::SendTarget> targets;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        qvx::core::SendTarget target;
        if (words >> target.mac >> target.newAddress) targets.push_back(target);
    }
    if (targets.empty()) {
        std::fprintf(stderr, "quorvex-bench-sendrun: no targets in %s\n", argv[1]);
        return 2;
    }
    CQuorvexDLL library;
    qvx::core::LibraryServices services(library);
    InlineUi ui;
    qvx::core::SendRun run(targets);
    const auto start = std::chrono::steady_clock::now();
    qvx::core::runSend(ui, services, run, qvx::core::kBatchSetCommand);
    const auto took = std::chrono::steady_clock::now() - start;
    int confirmed = 0;
    for (const qvx::core::TargetResult& result : run.results())
        confirmed += result.outcome == qvx::core::Outcome::Confirmed;
    std::printf("%lld %d %zu\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                confirmed, run.results().size());
    return 0;
}
