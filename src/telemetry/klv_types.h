#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/klv_stream.h"

namespace ZARN::Telemetry {

/// The bytes of one element; 0 for a character that is not a simple type.
uint32_t KlvTypeSize(KlvType type);

/// Writes out the counts of a TYPE text, so that "f[3]L" becomes "fffL". Nothing if that would take
/// more than 63 characters.
std::optional<std::string> KlvExpandTypeString(std::string_view text);

/// The bytes of the structure that a TYPE text spells; 0 if it spells none.
uint32_t KlvComplexStructSize(std::string_view text);

/// The elements in one structure of the current entry; 0 if that cannot be told.
uint32_t KlvElementCount(const KlvStream& stream);

/// The type of each of those elements. Nothing for a complex entry without a TYPE that adds up to
/// its size, and for a type without a size.
std::optional<std::string> KlvElementTypes(const KlvStream& stream);

}  // namespace ZARN::Telemetry
