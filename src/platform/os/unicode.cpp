/*
 * Converts text between UTF-16 and UTF-8 and checks UTF-16 for lone surrogates. Both loops over
 * UTF-16 eat the view from the front through one helper, so the check refuses exactly the text in
 * which the conversion has to replace something.
 */
#include "platform/os/unicode.h"

#include <iterator>
#include <optional>

#include <utf8.h>

namespace ZARN {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsLeadSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IsTrailSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

/// Removes the first character from `text`, which must not be empty. Nothing for half a surrogate
/// pair on its own.
std::optional<char32_t> TakeCodePoint(std::u16string_view& text) {
    const char32_t first = text.front();
    text.remove_prefix(1);
    if (IsTrailSurrogate(first)) return std::nullopt;
    if (!IsLeadSurrogate(first)) return first;
    // Only the lead is consumed here, so D800 0041 gives one U+FFFD and then "A".
    if (text.empty() || !IsTrailSurrogate(text.front())) return std::nullopt;

    const char32_t second = text.front();
    text.remove_prefix(1);
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string result;
    while (!text.empty()) {
        utf8::append(TakeCodePoint(text).value_or(kReplacementCharacter),
                     std::back_inserter(result));
    }
    return result;
}

bool IsValidUtf16(std::u16string_view text) {
    while (!text.empty()) {
        if (!TakeCodePoint(text)) return false;
    }
    return true;
}

std::u16string ToUtf16(std::string_view text) {
    std::string valid;
    // The checked `utf8to16` below throws on invalid input, so the bytes are repaired first.
    utf8::unchecked::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::u16string result;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(result));
    return result;
}

}  // namespace ZARN
