#include "core/SendPlan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/ListOrder.h"
#include "core/OutcomeText.h"

namespace qvx::core {

namespace {

std::string addressOrUnknown(const quorvex::Ipv4Address& address) {
    return address.isZero() ? std::string("?") : address.toString();
}

}  // namespace

UserText planLine(const SendTarget& target, const std::optional<quorvex::LocalInterface>& local) {
    UserText line = targetText(target);
    const std::string mask = local ? addressOrUnknown(local->mask) : "?";
    const std::string gateway = local ? addressOrUnknown(local->gateway) : "?";
    line.push_back(
        {std::string("  ") + kMaskLabel + " " + mask + "  " + kGatewayLabel + " " + gateway, false});
    return line;
}

UserText planQuestion(const SendRun& run, const char* heading, const UserText& leftOut, const UserText& notes,
                      const std::optional<quorvex::LocalInterface>& local) {
    // what is to be set reads by new address, whatever order the pairing or the table had
    std::vector<const TargetResult*> passed;
    UserText refused = leftOut;
    for (const TargetResult& result : run.results()) {
        if (result.passed) {
            passed.push_back(&result);
            continue;
        }
        if (!refused.empty()) refused.push_back({"\n", false});
        append(refused, outcomeLine(result));
    }
    std::stable_sort(passed.begin(), passed.end(), [](const TargetResult* a, const TargetResult* b) {
        return sortsBefore(ColumnOrder::Address, a->target.newAddress, b->target.newAddress);
    });
    UserText question;
    if (!passed.empty()) question = programText(std::string(heading) + "\n");
    for (std::size_t i = 0; i < passed.size(); ++i) {
        if (i) question.push_back({"\n", false});
        append(question, planLine(passed[i]->target, local));
    }
    const auto paragraph = [&question](const UserText& text) {
        if (text.empty()) return;
        if (!question.empty()) question.push_back({"\n", false});
        append(question, text);
    };
    if (!refused.empty()) {
        UserText block = programText(std::string(kOneKeyLeftOutHeading) + "\n");
        append(block, refused);
        paragraph(block);
    }
    paragraph(notes);
    if (passed.empty()) {
        paragraph(programText(kOneKeyNothing));
        return question;
    }
    question.push_back({std::string("\n") + kOneKeyQuestion, false});
    return question;
}

}  // namespace qvx::core
