// The watch's events as they are written: a JSON object with the event's name and fields, or a
// line of text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "watch_round.h"

namespace quorvex::cli {

struct WatchEventLine {
    /// "event" and the event's fields, in the order they are written.
    nlohmann::ordered_json fields;
    std::string text;
};

WatchEventLine describeWatchEvent(const WatchEvent& event);

}  // namespace quorvex::cli
