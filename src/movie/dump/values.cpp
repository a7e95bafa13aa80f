/*
 * Turns integers, fixed-point numbers, matrices and raw bytes into the strings that a dump shows.
 * Fractions all pass through Decimal, whose conversion ignores the locale, so the point is the
 * same everywhere.
 */
#include "movie/dump/values.h"

#include <charconv>
#include <cmath>

namespace ZARN::Movie {

// Only the low 32 bits count: 4294967295 gives "-1".
std::string Int(int64_t field) {
    return std::to_string(static_cast<int32_t>(field));
}

std::string Duration(uint64_t field) {
    return field > kMax32 ? Unsigned(field) : Int(static_cast<int64_t>(field));
}

std::string Unsigned(uint64_t field) {
    return std::to_string(field);
}

std::string Padded(std::string number, size_t width) {
    // The comparison serves as the insert position, 1 behind a minus sign and 0 otherwise: "-5" at
    // width 4 becomes "-005".
    if (number.size() < width) number.insert(number.starts_with('-'), width - number.size(), '0');
    return number;
}

std::string Hex(uint8_t byte) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    return {kDigits[byte / 16], kDigits[byte % 16]};
}

std::string Decimal(double value, int decimals) {
    // The largest double has 309 digits before the point, one more than `max_exponent10`. Sign and
    // point make it 3, so the conversion cannot run out of room.
    constexpr size_t kSignDigitsAndPoint = std::numeric_limits<double>::max_exponent10 + 3;
    std::string text(kSignDigitsAndPoint + decimals, '\0');
    char* const first = text.data();
    text.resize(
        std::to_chars(first, first + text.size(), value, std::chars_format::fixed, decimals).ptr -
        first);
    return text;
}

std::string FixedPoint(int64_t field, int fractionBits, int decimals) {
    return Decimal(static_cast<float>(std::ldexp(static_cast<double>(field), -fractionBits)),
                   decimals);
}

std::string Signed16_16(uint32_t field, int decimals) {
    return FixedPoint(static_cast<int32_t>(field), 16, decimals);
}

std::string Matrix(const DisplayMatrix& matrix) {
    // Counts across calls, so it relies on Joined visiting the values in order. Every third value
    // has 30 fraction bits, where 0x40000000 is 1.0; the others have 16.
    int column = 0;
    return Joined(matrix, " ",
                  [&](int32_t value) { return FixedPoint(value, ++column % 3 == 0 ? 30 : 16); });
}

std::string Code(FourCC code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(code >> shift);
    return text;
}

std::string Characters(std::span<const uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace ZARN::Movie
