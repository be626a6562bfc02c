// Any bytes a host of the LAN sends, through every decoder of the wire formats.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "datagrams.h"

using namespace quorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const wire::InfoReply reply = wire::decodeInfoReply(datagram);
    if (reply.mac.size() > wire::kMacTextLength || reply.serial.size() > wire::kSerialLength) std::abort();
    (void)wire::isInfoRequest(datagram);
    const std::string text = wire::decodeReplyText(datagram);
    if (wire::answerKey(text).size() > wire::kMacTextLength) std::abort();
    if (const auto request = wire::decodeSetAddressRequest(datagram)) {
        // What decodes must encode to the same bytes.
        const wire::SetAddressDatagram again = wire::encodeSetAddressRequest(*request);
        if (!std::equal(again.begin(), again.end(), datagram.begin(), datagram.end())) std::abort();
    }
    return 0;
}
