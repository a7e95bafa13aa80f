/*
 * Tells how the structures of a KLV entry divide into elements. A small table gives the width of
 * each simple type, and a complex entry takes its layout from the text of an earlier TYPE entry,
 * expanded to one character for each element before it is measured. The search for that TYPE works
 * on a copy, so the caller's cursor stays where it was.
 */
#include "telemetry/klv_types.h"

#include <algorithm>

namespace ZARN::Telemetry {
namespace {

constexpr size_t kMostElements = 63;

/// Removes the digits, and the bracket after them, from the start of `text`.
size_t TakeCount(std::string_view& text) {
    size_t count = 0;
    for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1)) {
        // Holding the count at 64 keeps a long run of digits from overflowing and still lands
        // beyond the limit: "f[999]" expands to 64 characters, which the caller refuses.
        count = std::min(count * 10 + (text.front() - '0'), kMostElements + 1);
    }
    if (text.starts_with(']')) text.remove_prefix(1);
    return count;
}

std::optional<std::string> SpelledTypes(const KlvStream& stream, KlvLevels levels) {
    const std::optional<KlvStream> type = KlvFindPrevious(stream, "TYPE", levels);
    return type ? KlvExpandTypeString(KlvEntryText(*type)) : std::nullopt;
}

}  // namespace

uint32_t KlvTypeSize(KlvType type) {
    constexpr std::pair<std::string_view, uint32_t> kSizes[] = {
        {"bBc", 1}, {"sS", 2}, {"fFlLq", 4}, {"djJQ", 8}, {"GU", 16}};
    for (const auto& [types, size] : kSizes) {
        if (types.find(type) != std::string_view::npos) return size;
    }
    return 0;
}

std::optional<std::string> KlvExpandTypeString(std::string_view text) {
    std::string types;
    while (!text.empty() && text.front() != '\0' && types.size() <= kMostElements) {
        const char type = text.front();
        text.remove_prefix(1);
        if (type == '[' && !types.empty()) {
            // The element before the bracket is already written, so a count of n adds n - 1 more:
            // "f[3]" adds two. A count that is 0 or absent acts as 1 and adds none.
            types.append(std::max<size_t>(TakeCount(text), 1) - 1, types.back());
        } else {
            types += type;
        }
    }
    if (types.size() > kMostElements) return std::nullopt;
    return types;
}

uint32_t KlvComplexStructSize(std::string_view text) {
    uint32_t size = 0;
    for (const KlvType type : KlvExpandTypeString(text).value_or("")) {
        if (KlvTypeSize(type) == 0) return 0;
        size += KlvTypeSize(type);
    }
    return size;
}

uint32_t KlvElementCount(const KlvStream& stream) {
    const KlvType type = KlvEntryType(stream);
    if (type == kKlvComplex) {
        return static_cast<uint32_t>(SpelledTypes(stream, KlvLevels::Current).value_or("").size());
    }
    // Rounds down, so 6 bytes of 'f' hold one element.
    return KlvTypeSize(type) != 0 ? KlvEntryStructSize(stream) / KlvTypeSize(type) : 0;
}

std::optional<std::string> KlvElementTypes(const KlvStream& stream) {
    const KlvType type = KlvEntryType(stream);
    if (KlvTypeSize(type) != 0) return std::string(KlvElementCount(stream), type);
    if (type != kKlvComplex) return std::nullopt;

    std::optional<std::string> types = SpelledTypes(stream, KlvLevels::Recurse);
    const uint32_t size = types ? KlvComplexStructSize(*types) : 0;
    if (size == 0 || size != KlvEntryStructSize(stream)) return std::nullopt;
    return types;
}

}  // namespace ZARN::Telemetry
