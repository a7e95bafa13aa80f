// The values of fields as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "movie/atoms/fourcc.h"
#include "movie/atoms/units.h"

namespace ZARN::Movie {

/// A field of up to 32 bits, as a signed 32-bit number: an unsigned one shows negative from 2^31.
std::string Int(int64_t field);
/// The same, but a duration that needs more than 32 bits is shown whole.
std::string Duration(uint64_t field);
std::string Unsigned(uint64_t field);
/// Fills a number up to `width` characters with zeros, behind its sign.
std::string Padded(std::string number, size_t width);
/// Two lower-case digits.
std::string Hex(uint8_t byte);

std::string Decimal(double value, int decimals = 6);
/// Rounded to single precision.
std::string FixedPoint(int64_t field, int fractionBits, int decimals = 6);
std::string Signed16_16(uint32_t field, int decimals = 6);
std::string Matrix(const DisplayMatrix& matrix);

/// All four characters, zeros included.
std::string Code(FourCC code);
std::string Characters(std::span<const uint8_t> bytes);

template <typename Fields, typename Format>
std::string Joined(const Fields& fields, std::string_view separator, Format format) {
    std::string text;
    for (const auto& field : fields) {
        if (!text.empty()) text += separator;
        text += format(field);
    }
    return text;
}

template <typename Fields>
std::string Ints(const Fields& fields, std::string_view separator = " ") {
    return Joined(fields, separator, Int);
}

}  // namespace ZARN::Movie
