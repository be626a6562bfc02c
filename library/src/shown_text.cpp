#include "quorvex/shown_text.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace quorvex {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

struct Decoded {
    char32_t value = 0;
    std::size_t length = 0;
};

/// The UTF-8 character at the start of `bytes`; none when it is not one.
std::optional<Decoded> decodeUtf8(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t extra = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, minimum = 0x80, value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, minimum = 0x800, value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, minimum = 0x10000, value = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    if (bytes.size() <= extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3Fu);
    }
    // overlong forms, surrogates and values past U+10FFFF are not UTF-8
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return Decoded{value, extra + 1};
}

bool isAsciiControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

/// Characters that change how the text around them is laid out or read: C1 controls, the
/// bidirectional embeddings, overrides, isolates and marks, and the line and paragraph separators.
bool isFormatControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string byteEscape(unsigned char byte) {
    return {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
}

std::string codePointEscape(char32_t c) {
    std::string text = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kHexDigits[(c >> shift) & 0xF];
    return text;
}

/// Builds a shown text piece by piece (a character or an escape) up to the limit.
class Shown {
  public:
    explicit Shown(std::size_t limit) : m_limit(limit) {}
    /// False once the text is full: the caller stops.
    bool add(std::string_view piece) {
        if (m_text.size() + piece.size() > m_limit) {
            m_text += kCutMark;
            return false;
        }
        m_text += piece;
        return true;
    }
    std::string take() { return std::move(m_text); }

  private:
    std::size_t m_limit;
    std::string m_text;
};

std::string shownGbk(std::string_view bytes, std::size_t limit) {
    Shown shown(limit);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const bool pair = byte >= 0x81 && byte <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F;
        bool more = true;
        if (pair)
            more = shown.add(bytes.substr(i, 2));
        else if (byte >= 0x80 || isAsciiControl(byte))
            more = shown.add(byteEscape(byte));
        else
            more = shown.add(bytes.substr(i, 1));
        if (!more) break;
        i += pair ? 2 : 1;
    }
    return shown.take();
}

}  // namespace

std::size_t utf8CharacterLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const std::optional<Decoded> c = decodeUtf8(bytes);
    return c ? c->length : 0;
}

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::optional<Decoded> c = decodeUtf8(bytes);
        if (!c) return false;
        bytes.remove_prefix(c->length);
    }
    return true;
}

std::string shownText(std::string_view bytes, std::size_t limit) {
    Shown shown(limit);
    // A text that is not UTF-8 as a whole is in another encoding (GBK): none of its bytes is
    // read as a UTF-8 character then.
    const bool utf8 = isValidUtf8(bytes);
    while (!bytes.empty()) {
        const auto first = static_cast<unsigned char>(bytes.front());
        const std::optional<Decoded> c = utf8 ? decodeUtf8(bytes) : std::nullopt;
        const std::size_t length = c ? c->length : 1;
        bool more = true;
        if (isAsciiControl(first) || (!c && first >= 0x80))
            more = shown.add(byteEscape(first));
        else if (c && isFormatControl(c->value))
            more = shown.add(codePointEscape(c->value));
        else
            more = shown.add(bytes.substr(0, length));
        if (!more) break;
        bytes.remove_prefix(length);
    }
    return shown.take();
}

std::string recordText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto first = static_cast<unsigned char>(bytes.front());
        const std::optional<Decoded> c = decodeUtf8(bytes);
        const std::size_t length = c ? c->length : 1;
        if (isAsciiControl(first) || !c)
            text += byteEscape(first);
        else if (isFormatControl(c->value))
            text += codePointEscape(c->value);
        else
            text.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return text;
}

std::string shownDeviceText(std::string_view bytes, std::size_t limit) {
    if (isValidUtf8(bytes)) return shownText(bytes, limit);
    std::string text = shownGbk(bytes, limit);
    // What is left may read as UTF-8 (the front-end would then decode it so): UTF-8's rules too.
    if (isValidUtf8(text)) return shownText(text, std::string::npos);
    return text;
}

std::string csvField(std::string_view text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    std::string field(formula ? 1 : 0, '\'');
    field.append(text);
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace quorvex
