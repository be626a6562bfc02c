#include "core/ManualInput.h"

#include <utility>

#include "core/SendSequence.h"

namespace qvx::core {

bool isValidManualInput(std::string_view gateway, std::string_view ip, std::string_view mask) {
    constexpr std::string_view blank = "0.0.0.0";
    if (gateway.empty() || ip.empty() || mask.empty()) return false;
    return gateway != blank && ip != blank && mask != blank;
}

std::optional<AddressRefusal> manualInputRefusal(std::string_view gateway, std::string_view ip,
                                                 std::string_view mask,
                                                 const std::optional<quorvex::LocalInterface>& local,
                                                 std::span<const quorvex::Ipv4Address> ownAddresses) {
    const std::pair<InputField, std::string_view> fields[] = {
        {InputField::Gateway, gateway}, {InputField::Address, ip}, {InputField::Mask, mask}};
    for (const auto& [field, text] : fields) {
        if (isValidManualInput(text, text, text)) continue;
        return AddressRefusal{field, std::string(kManualInputRefusal) + "：" + fieldName(field) + "未填写。"};
    }
    return checkAddressText(ip, mask, gateway, local, ownAddresses);
}

bool runManualInput(PageUi& ui, PageServices& services, const SendTarget& target, GivenParams params,
                    const std::vector<PrinterFields>& known) {
    SendRun run({target}, std::move(params), known);
    runSend(ui, services, run, kManualSetCommand);
    return !sentAddresses(run.results()).empty();
}

}  // namespace qvx::core
