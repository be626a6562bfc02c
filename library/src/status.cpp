#include "quorvex/status.h"

namespace quorvex {

std::string_view describe(Status status) {
    switch (status) {
        case Status::Ok:
            return "done";
        case Status::StartupFailed:
            return "could not start the socket services";
        case Status::SocketFailed:
            return "could not create the UDP socket";
        case Status::BroadcastFailed:
            return "could not enable broadcast on the socket";
        case Status::BindFailed:
            return "could not bind the local port";
        case Status::SendFailed:
            return "could not send the request";
        case Status::NoLocalAddress:
            return "this PC has no usable IPv4 address";
        case Status::NothingToScan:
            return "there are no addresses to scan";
    }
    return "unknown failure";
}

}  // namespace quorvex
