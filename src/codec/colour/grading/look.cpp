/*
 * Finds the look cube for a checksum, runs colours through it and writes a grade out as two kinds
 * of look file. A request tries the caller's one-entry cache first; on a miss the cube is computed
 * from a curve or parsed from a file in the byte order its magic gives. Both writers take their
 * values from one visitor, so the two files hold the same points in the same order.
 */
#include "codec/colour/grading/look.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

// A look file starts with this header; the magic gives the byte order of everything in it.
constexpr size_t kHeaderBytes = 64;
constexpr size_t kDataOffsetField = 8;
constexpr size_t kSideField = 12;
constexpr std::string_view kLittleEndianMagic = "ODLK";
constexpr std::string_view kBigEndianMagic = "KLDO";
constexpr uint32_t kMinSide = 8;
constexpr uint32_t kMaxSide = 65;
constexpr int kBuiltInSide = 32;

constexpr std::string_view kLineEnd = "\r\n";
constexpr float kExportWhite = kUnit13 - 1;

std::string Hexadecimal(uint32_t word) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08X", word);
    return text.data();
}

// Builds the word by shifts, so the result does not depend on the host: bytes 01 02 03 04 give
// 0x01020304 as big-endian and 0x04030201 as little-endian. Without the unsigned cast, a negative
// char would set the higher bits.
uint32_t WordAt(const char* bytes, bool bigEndian) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word = word << 8 | static_cast<uint8_t>(bytes[bigEndian ? i : 3 - i]);
    }
    return word;
}

// Samples the curve once per level and shares the levels among the three channels. Entry 33 of a
// cube of side 32 gets red level 1, green level 1 and blue level 0. The side must be at least 2,
// as a single level would mean 0 / 0.
template <typename Curve>
LookCube CubeOfCurve(int side, BufferAllocator* allocator, Curve curve) {
    std::vector<float> levels(side);
    for (int i = 0; i < side; ++i) levels[i] = static_cast<float>(curve(i / (side - 1.0)));
    LookCube cube(side, allocator);
    for (size_t i = 0; i < cube.entries.size(); ++i) {
        cube.entries[i] = {levels[i % side], levels[i / side % side], levels[i / side / side]};
    }
    return cube;
}

std::optional<LookCube> ReadLookFile(const std::filesystem::path& path,
                                     BufferAllocator* allocator) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, kHeaderBytes> header{};
    if (!file.read(header.data(), header.size())) return std::nullopt;
    const std::string_view magic(header.data(), 4);
    const bool bigEndian = magic == kBigEndianMagic;
    if (!bigEndian && magic != kLittleEndianMagic) return std::nullopt;
    const uint32_t side = WordAt(&header[kSideField], bigEndian);
    // Checked before the cube is allocated, so a damaged header cannot ask for more than 65^3 =
    // 274,625 entries.
    if (side < kMinSide || side > kMaxSide) return std::nullopt;

    LookCube cube(static_cast<int>(side), allocator);
    file.seekg(WordAt(&header[kDataOffsetField], bigEndian));
    for (auto& entry : cube.entries) {
        std::array<char, sizeof entry> bytes{};
        if (!file.read(bytes.data(), bytes.size())) return std::nullopt;
        for (size_t c = 0; c < entry.size(); ++c) {
            entry[c] = std::bit_cast<float>(WordAt(&bytes[4 * c], bigEndian));
            // An infinity would spoil even colours that give its corner no weight, since infinity
            // times 0 is NaN.
            if (!std::isfinite(entry[c])) return std::nullopt;
        }
    }
    return cube;
}

/// Visits every value of the exported points, with its number.
template <typename Visit>
void ForEachExportedValue(const ColorCube& cube, Visit visit) {
    const int side = cube.side - 1;
    size_t number = 0;
    for (int point = 0; point < side * side * side; ++point) {
        for (const int16_t value :
             cube.At(point % side, point / side % side, point / side / side)) {
            visit(value / kExportWhite, number++);
        }
    }
}

void WriteXmlLook(std::ostream& out, const ColorCube& cube) {
    out << R"(<?xml version="1.0" ?>)" << kLineEnd << "<look>" << kLineEnd << "  <LUT>" << kLineEnd
        << "    <size>\"" << std::to_string(cube.side - 1) << "\"</size>" << kLineEnd
        << "    <data>\"";
    ForEachExportedValue(cube, [&](float value, size_t number) {
        if (number % 8 == 0) out << kLineEnd << "      ";
        const auto bytes = std::bit_cast<std::array<char, 4>>(value);
        // Puts the lowest byte of the float first on either kind of host, so 1.0 is written as
        // 0000803F.
        out << Hexadecimal(WordAt(bytes.data(), std::endian::native == std::endian::little));
    });
    out << '"' << kLineEnd << "    </data>" << kLineEnd << "  </LUT>" << kLineEnd << "</look>"
        << kLineEnd;
}

void WriteCubeFile(std::ostream& out, const ColorCube& cube, const std::string& title) {
    out << kLineEnd << "TITLE \"" << title << '"' << kLineEnd << kLineEnd << "LUT_3D_SIZE "
        << std::to_string(cube.side - 1) << kLineEnd << kLineEnd;
    ForEachExportedValue(cube, [&](float value, size_t number) {
        // Unlike printf, this does not follow the host's locale.
        std::array<char, 16> text{};
        // to_chars writes no terminator; the last element stays 0 and ends the text.
        std::to_chars(text.begin(), text.end() - 1, value, std::chars_format::fixed, 4);
        out << text.data() << (number % 3 == 2 ? kLineEnd : " ");
    });
}

}  // namespace

const LookCube* LoadLookCube(LookCache& cache, uint32_t checksum, const ColorPaths& paths,
                             BufferAllocator* allocator) {
    if (cache.lookCrc != checksum || !cache.lookCube) {
        // Frees the previous cube before the new one is made. If loading then fails, the cube
        // stays empty and the next call with this checksum tries again.
        cache = {.lookCrc = checksum};
        if (checksum == kBuiltInLook) {
            cache.lookCube = CubeOfCurve(kBuiltInSide, allocator, [](double x) {
                return (1 - std::cos(std::numbers::pi * x)) / 2;
            });
        } else {
            cache.lookCube =
                ReadLookFile(paths.LookFile(Hexadecimal(checksum) + ".odlook"), allocator);
        }
    }
    return cache.lookCube ? &*cache.lookCube : nullptr;
}

LookCube BuildIdentityCube(int exponent) {
    return CubeOfCurve(1 << exponent, nullptr, [](double x) { return x; });
}

std::array<float, 3> ApplyLook(const LookCube& look, const std::array<float, 3>& colour) {
    // Just under the last index, so that 1.0 still has a neighbour above it: with side 33 it lands
    // at 31.99999, in cell 31 with a fraction near 1.
    const float scale = static_cast<float>(look.side - 1) - 0.00001F;
    std::array<int, 3> cell{};
    std::array<float, 3> fraction{};
    for (int c = 0; c < 3; ++c) {
        cell[c] = TruncateInto(colour[c] * scale, 0, look.side - 2);
        // Past a face the edge cell's slope is carried on, up to one cell below it or three cells
        // above it.
        fraction[c] = std::clamp(colour[c] * scale - static_cast<float>(cell[c]), -1.0F, 4.0F);
    }
    std::array<float, 3> result{};
    // Bits 0, 1 and 2 of the corner pick the upper red, green and blue neighbour; corner 5 weighs
    // red and blue by their fractions and green by 1 minus its own. The weights sum to 1 even when
    // a fraction lies outside 0 to 1.
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1;
        for (int c = 0; c < 3; ++c) weight *= corner >> c & 1 ? fraction[c] : 1 - fraction[c];
        const auto& entry =
            look.At(cell[0] + (corner & 1), cell[1] + (corner >> 1 & 1), cell[2] + (corner >> 2));
        for (int c = 0; c < 3; ++c) result[c] += entry[c] * weight;
    }
    return result;
}

void ExportLut(const ColorCube& cube, const std::filesystem::path& path) {
    {
        std::ofstream xml(path, std::ios::binary);
        if (!xml) return;
        WriteXmlLook(xml, cube);
    }
    constexpr std::string_view kExtension = "cube";
    std::string name = path.filename().string();
    if (name.size() < kExtension.size()) return;
    name.replace(name.size() - kExtension.size(), kExtension.size(), kExtension);
    const std::filesystem::path cubePath = path.parent_path() / name;
    if (std::ofstream file(cubePath, std::ios::binary); file) {
        WriteCubeFile(file, cube, cubePath.stem().string());
    }
}

}  // namespace ZARN::Codec
