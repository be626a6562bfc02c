// The fixed-size text slots of the exported class: the one place that packs and unpacks them.
// Every copy is bounded by its slot, whatever the caller's bytes hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quorvex/assignment.h"
#include "quorvex/discovery.h"

namespace quorvex::records {

/// "MAC\nserial\naddress", each field cut to its length (17, 10, 15).
std::string printerRecordText(const PrinterInfo& printer);
/// Writes `text` into a slot of `size` bytes: at most size - 1 bytes and a terminating zero.
void writeSlot(char* slot, std::size_t size, std::string_view text);
/// A slot's text: up to its first zero byte, at most `size` bytes.
std::string_view readSlot(const char* slot, std::size_t size);
/// A batch entry slot split like "%s\n%s": the first whitespace-delimited word as the MAC text
/// (cut to 17) and the next as the address text (cut to 15), each read leniently into its value
/// (wire::macFieldFromText, wire::octetsFromText); nullopt for an empty entry.
std::optional<AssignEntry> readBatchEntry(const char* slot, std::size_t size);

}  // namespace quorvex::records
