#include "platform/video/parameter_sets.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/video/decoder.h"

namespace ZARN::Platform {
namespace {

/// A sequence parameter set of level 5.1 whose fields after the level are these binary digits.
std::vector<uint8_t> Sequence(uint8_t profile, std::string digits) {
    std::erase(digits, ' ');
    digits.resize((digits.size() + 7) / 8 * 8, '1');
    std::vector<uint8_t> unit = {0x67, profile, 0, 51};
    for (size_t bit = 0; bit < digits.size(); bit += 8) {
        const auto byte = static_cast<uint8_t>(std::stoi(digits.substr(bit, 8), nullptr, 2));
        if (unit.end()[-2] == 0 && unit.back() == 0 && byte <= 3) unit.push_back(3);
        unit.push_back(byte);
    }
    return unit;
}

// From the frame number's length to the size: 256 x 84 macroblocks, and 256 x 168.
const std::string kSmall = "1 1 1 010 0 00000000100000000 0000001010100";
const std::string kLarge = "1 1 1 010 0 00000000100000000 000000010101000";

TEST(H264Sequence, SignalsItsColourBehindEveryOptionalField) {
    // Scaling lists that end early and that run to their end; then cropping, and an explicit
    // aspect ratio whose zeros have to be escaped.
    const std::string high = "1 010 1 1 0 1 1 000010001 1" + std::string(16, '1') + "000000";
    const std::string usability = "1 1 11111111" + std::string(32, '0') + "0 1 101 1 1";
    const auto unit =
        Sequence(100, high + kSmall + "1 1 1 111 00101" + usability + "00000110 00000110 00000110");
    EXPECT_TRUE(ParseH264Sequence(unit).isDecodable);
    EXPECT_EQ(ParseH264Sequence(unit).colorSpace, (ColorSpace{ColorMatrix::Bt601, true}));
    EXPECT_EQ(ParseH264Sequence(Sequence(77, "1" + kSmall + "1 1 0 0")).colorSpace, ColorSpace());

    for (size_t size = 1; size < unit.size(); ++size) {
        EXPECT_THROW(ParseH264Sequence(std::span(unit).first(size)), DecoderError) << size;
    }
}

TEST(H264Sequence, IsNotDecodableBeyondProgressive420UpToLevel52) {
    EXPECT_FALSE(ParseH264Sequence(Sequence(77, "1" + kLarge + "1 1 0 0")).isDecodable);
    EXPECT_FALSE(ParseH264Sequence(Sequence(77, "1" + kSmall + "0 0 1 0 0")).isDecodable);
    EXPECT_FALSE(ParseH264Sequence(Sequence(100, "1 1 1 1 0 0" + kSmall + "1100")).isDecodable);
    EXPECT_FALSE(ParseH264Sequence(Sequence(110, "1 010 011 011")).isDecodable);
}

}  // namespace
}  // namespace ZARN::Platform
