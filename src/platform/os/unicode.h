#pragma once

#include <string>
#include <string_view>

namespace ZARN {

/// Converts UTF-16 to UTF-8, the encoding of file names and messages. Half a surrogate pair on its
/// own becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

/// Whether each surrogate in `text` is half of a pair, in order. Only such text names one file.
bool IsValidUtf16(std::u16string_view text);

/// Converts UTF-8 to UTF-16. An invalid sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view text);

}  // namespace ZARN
