// Texts that came from the network, made harmless wherever they are shown (a terminal, a table, a
// JSON or CSV file, a list row): any host of the LAN can answer with any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quorvex/export.h"

namespace quorvex {

/// A shown text grows to at most this many bytes before it is cut; the cut is marked by kCutMark.
inline constexpr std::size_t kShownTextLimit = 160;
inline constexpr std::string_view kCutMark = "...";

/// Whether `bytes` are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
QUORVEX_CORE_API bool isValidUtf8(std::string_view bytes);
/// The length of the well-formed UTF-8 character at the start of `bytes` (under the same rules);
/// 0 when none starts there or `bytes` is empty.
QUORVEX_CORE_API std::size_t utf8CharacterLength(std::string_view bytes);

/// `bytes` as UTF-8 that cannot steer what shows it. A C0 control or DEL becomes \xHH; in a text
/// that is valid UTF-8 the characters stay (Chinese too) but a control written as UTF-8
/// (U+0080-U+009F, the bidirectional and line-separating format characters) becomes \uHHHH; in
/// any other text (GBK, raw 0x80-0x9F) every byte of 0x80 and above becomes \xHH. So no escape
/// sequence of any kind can begin.
/// Past `limit` bytes the text is cut at a character and ends in kCutMark.
QUORVEX_CORE_API std::string shownText(std::string_view bytes, std::size_t limit = kShownTextLimit);

/// `bytes` as a record file keeps them (the journal): the same escapes as shownText, with no limit,
/// but judged a character at a time, so that one stray byte does not escape the characters
/// around it: a C0 control, DEL and each byte that begins no well-formed UTF-8 character become
/// \xHH, a format control \uHHHH. Text made so comes back from it unchanged.
QUORVEX_CORE_API std::string recordText(std::string_view bytes);

/// A printer's text for a front-end that decodes printer texts as UTF-8 when they are valid
/// UTF-8 and as GBK otherwise: valid UTF-8 as shownText; otherwise GBK's two-byte characters stay
/// and every other byte of 0x80 and above, every C0 control and DEL becomes \xHH.
QUORVEX_CORE_API std::string shownDeviceText(std::string_view bytes, std::size_t limit = kShownTextLimit);

/// One CSV field as every export of this system writes it: a text that a spreadsheet would run
/// as a formula (first character = + - @, tab or CR) is kept as text by a leading apostrophe;
/// then quoted when it holds a comma, a quote or a line break, quotes doubled (RFC 4180).
QUORVEX_CORE_API std::string csvField(std::string_view text);

}  // namespace quorvex
