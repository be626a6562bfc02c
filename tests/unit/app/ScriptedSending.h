// The sendings the tests script: three printers of the PC's network to be moved by a batch, and
// the one-key page with free addresses to give them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ScriptedPage.h"
#include "core/SendRun.h"
#include "core/SendSequence.h"

namespace scripted {

namespace core = qvx::core;

inline const std::string kMacA = "02-51-56-00-00-01";
inline const std::string kMacB = "02-51-56-00-00-02";
inline const std::string kMacC = "02-51-56-00-00-03";
inline const std::string kOtherHost = "02-99-00-00-00-09";

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three printers of the PC's network, to be moved to .50, .51, .52.
struct Batch {
    Batch() {
        services.printers = {{"QVA0000001", kMacA, "203.0.113.20"},
                             {"QVA0000002", kMacB, "203.0.113.21"},
                             {"QVA0000003", kMacC, "203.0.113.22"}};
    }
    std::vector<core::SendTarget> targets() const {
        return {{"QVA0000001", kMacA, "203.0.113.20", "203.0.113.50"},
                {"QVA0000002", kMacB, "203.0.113.21", "203.0.113.51"},
                {"QVA0000003", kMacC, "203.0.113.22", "203.0.113.52"}};
    }
    std::vector<core::Outcome> run(std::vector<core::SendTarget> sent) {
        core::SendRun sendRun(std::move(sent));
        core::runSend(ui, services, sendRun, core::kBatchSetCommand);
        std::vector<core::Outcome> outcomes;
        for (const core::TargetResult& result : sendRun.results())
            outcomes.push_back(result.outcome);
        return outcomes;
    }
    scripted::Services services;
    scripted::Ui ui;
};

// Two more printers (one with a group MAC, one past the last free address) and four free addresses.
struct OneKey : Batch {
    OneKey() {
        services.freeAddresses = {"203.0.113.50", "203.0.113.51", "203.0.113.52", "203.0.113.53"};
        services.printers.push_back({"QVA0000004", "01-00-5E-00-00-01", "203.0.113.23"});  // a group MAC
        services.printers.push_back({"QVA0000005", "02-51-56-00-00-05", "203.0.113.24"});  // no free address
    }
};

}  // namespace scripted
