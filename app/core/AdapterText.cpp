#include "core/AdapterText.h"

namespace qvx::core {

std::string adapterLabel(const quorvex::Adapter& adapter) {
    return adapter.name + "  " + adapter.address.toString() + "/" + std::to_string(adapter.prefixLength);
}

std::string titleWithAdapter(const std::string& title, const std::optional<quorvex::Adapter>& inUse) {
    if (!inUse) return title;
    return title + " — 网卡 " + adapterLabel(*inUse);
}

}  // namespace qvx::core
