/*
 * Turns the big-endian structures of the current entry into raw host-order samples or calibrated
 * numbers. Both ways start with `Structures::Load`, which expands a compressed entry, cuts out the
 * requested range and lists the element types. The raw way then reverses the bytes of each element
 * in the output. The scaled way fills a `Calibration` from entries found earlier in the stream,
 * then divides, transforms and writes one structure after another. The output is written after all
 * checks have passed, so a failed call leaves it untouched.
 */
#include "telemetry/klv_samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "telemetry/klv_compression.h"
#include "telemetry/klv_types.h"

namespace ZARN::Telemetry {
namespace {

// `KlvCopySamples` swaps bytes without asking for the host's order, which is right on a
// little-endian host alone.
static_assert(std::endian::native == std::endian::little);

constexpr size_t kLargestTable = 256;  ///< Of scales or a matrix, in bytes.

/// Some structures of an entry, big-endian, with the types of their elements.
class Structures {
public:
    // Afterwards `bytes` views either the stream's buffer or `expanded`, so it is valid only as
    // long as both the buffer and this object are. Copying the object would leave the copy's view
    // on the original's vector.
    KlvResult Load(const KlvStream& stream, uint32_t first, uint32_t count) {
        if (!KlvEntryFits(stream)) return KlvResult::BadArgument;
        bytes = KlvEntryData(stream);
        if (KlvEntryIsCompressed(stream)) {
            expanded.resize(KlvSamplesByteSize(stream));
            if (KlvDecompressEntry(stream, expanded) != KlvResult::Success) {
                return KlvResult::BadArgument;
            }
            bytes = expanded;
        }
        size = KlvEntryStructSize(stream);
        // The sum is taken in `size_t`, so a huge `first` cannot wrap around and pass the check.
        if (size * (size_t{first} + count) > bytes.size()) return KlvResult::BadArgument;
        bytes = bytes.subspan(size * first, size * count);

        const std::optional<std::string> found = KlvElementTypes(stream);
        types = found.value_or("");
        if (found) return KlvResult::Success;
        return KlvEntryType(stream) == kKlvComplex ? KlvResult::BadType : KlvResult::BadArgument;
    }

    ByteSpan bytes;
    size_t size = 0;  ///< Of one.
    std::string types;

private:
    std::vector<uint8_t> expanded;
};

bool IsOneOf(KlvType type, std::string_view types) {
    return types.find(type) != std::string_view::npos;
}

/// Calls `use` with the element at `offset`, as its own type.
auto WithElement(KlvType type, ByteSpan bytes, size_t offset, auto use) {
    // The bits arrive zero-extended. The casts to the exact width below restore the sign: the
    // bytes FF FE of an 's' are 65534 here and become -2.
    const uint64_t bits = ReadBigEndian(bytes, offset, KlvTypeSize(type));
    switch (type) {
        case 'b': return use(int64_t{static_cast<int8_t>(bits)});
        case 's': return use(int64_t{static_cast<int16_t>(bits)});
        case 'l': return use(int64_t{static_cast<int32_t>(bits)});
        case 'j': return use(static_cast<int64_t>(bits));
        case 'f': return use(double{std::bit_cast<float>(static_cast<uint32_t>(bits))});
        case 'd': return use(std::bit_cast<double>(bits));
        default: return use(bits);
    }
}

/// Integers are cut to the width of an integer `Out`; floating-point values saturate.
template <typename Out, typename In>
Out Narrow(In value) {
    if constexpr (std::is_integral_v<Out> && std::is_floating_point_v<In>) {
        using Limits = std::numeric_limits<Out>;
        // Converting NaN or an out-of-range value to an integer is undefined in C++, hence this
        // test and the clamp: 300.7 becomes 255 as a `uint8_t`.
        if (std::isnan(value)) return 0;
        return static_cast<Out>(std::clamp<In>(value, Limits::min(), Limits::max()));
    } else {
        // Integers keep their low bits instead: 300 becomes 44 as a `uint8_t`.
        return static_cast<Out>(value);
    }
}

template <typename Out>
Out ReadFactor(KlvType type, ByteSpan bytes, size_t offset) {
    // A negative integer factor wraps for an unsigned `Out`, so -1 is 65535 as a `uint16_t`.
    // `RowTimes` relies on this, as its sums wrap the same way.
    return WithElement(type, bytes, offset, [](auto value) { return Narrow<Out>(value); });
}

/// For an unsigned `Out`, a negative value becomes 0.
template <typename Out>
Out ReadValue(KlvType type, ByteSpan bytes, size_t offset) {
    return WithElement(type, bytes, offset, [](auto value) {
        // The comparison happens in the element's own wide type, before narrowing; afterwards the
        // sign would be lost. NaN passes through `max` and is turned into 0 by `Narrow`.
        return Narrow<Out>(std::is_unsigned_v<Out> ? std::max<decltype(value)>(value, 0) : value);
    });
}

template <typename Out>
Out Divide(Out value, Out divisor) {
    if constexpr (std::is_integral_v<Out>) {
        // The division is done in 64 bits because the lowest `int32_t` divided by -1 does not fit
        // in 32. The quotient is cut towards zero, so -7 / 2 gives -3.
        return divisor != 0 ? static_cast<Out>(int64_t{value} / divisor) : 0;
    } else {
        return value / divisor;
    }
}

/// Whether a matrix of such entries can only reorder and mirror the axes.
bool IsZeroOrUnit(KlvType type, ByteSpan bytes, size_t offset) {
    const auto value = ReadFactor<double>(type, bytes, offset);
    // In an unsigned type, -1 shows up as the largest value, such as 255 for 'B'.
    const double minusOne = IsOneOf(type, "BSL") ? std::exp2(8 * KlvTypeSize(type)) - 1 : -1;
    return value == 0 || value == 1 || value == minusOne;
}

/// Axes are named by letters; the other case is the opposite direction.
int AxisWeight(uint8_t to, uint8_t from) {
    constexpr int kCaseBit = 'a' - 'A';
    const bool letter = (to | kCaseBit) >= 'a' && (to | kCaseBit) <= 'z';
    if (to == from) return 1;
    // The letter test matters because other characters can differ in this bit too, such as '@' and
    // '`'. Unrelated axes weigh 0.
    return letter && (to ^ from) == kCaseBit ? -1 : 0;
}

/// What turns the raw structures of one entry into physical values of type `Out`.
template <typename Out>
class Calibration {
public:
    // Divisors of 1 leave the values as they are when the stream has no SCAL.
    explicit Calibration(size_t elements) : elements(elements), divisors(elements, 1) {}

    KlvResult ReadScales(const KlvStream& stream) {
        const std::optional<KlvStream> entry = KlvFindPrevious(stream, "SCAL");
        if (!entry) return KlvResult::Success;
        const KlvType type = KlvEntryType(*entry);
        if (!IsOneOf(type, "BLSbfls")) return KlvResult::BadType;

        const uint32_t count = KlvEntryRepeat(*entry);
        Structures table;
        // Accepts one scale for all elements or one for each. `LoadTable` has to run before the
        // size test, which keeps the reads below within the table.
        if ((count != 1 && count != elements) || !LoadTable(*entry, table) ||
            table.bytes.size() < size_t{count} * KlvTypeSize(type)) {
            return KlvResult::ScaleMismatch;
        }
        for (size_t i = 0; i < elements; ++i) {
            divisors[i] =
                ReadFactor<Out>(type, table.bytes, count == 1 ? 0 : i * KlvTypeSize(type));
        }
        return KlvResult::Success;
    }

    // Without a MTRX, or with one that `TakeMatrix` dropped, the axis orders decide. If they are
    // missing as well, `matrix` stays empty and `Apply` skips the multiplication.
    KlvResult ReadMatrix(const KlvStream& stream) {
        if (const std::optional<KlvStream> entry = KlvFindPrevious(stream, "MTRX")) {
            const KlvType type = KlvEntryType(*entry);
            // The type is checked first because its size is a divisor below.
            if (!IsOneOf(type, "BLSbdfls")) return KlvResult::BadType;
            Structures table;
            if (!LoadTable(*entry, table) ||
                table.bytes.size() / KlvTypeSize(type) != elements * elements) {
                return KlvResult::ScaleMismatch;
            }
            TakeMatrix(type, table.bytes);
        }
        if (matrix.empty()) ReadAxisOrders(stream);
        return KlvResult::Success;
    }

    // Needs room in `out` for `count * elements` values, which `CopyScaled` has checked. The
    // division comes before the matrix and in `Out` itself, so an integer output has already lost
    // its fractions when the rows are summed.
    void Apply(const Structures& source, uint32_t count, std::span<uint8_t> out) const {
        std::vector<Out> values(elements);
        for (size_t sample = 0; sample < count; ++sample) {
            size_t offset = sample * source.size;
            // The offset advances by the size of each element, since a complex structure may mix
            // types.
            for (size_t i = 0; i < elements; offset += KlvTypeSize(source.types[i++])) {
                values[i] =
                    Divide(ReadValue<Out>(source.types[i], source.bytes, offset), divisors[i]);
            }
            // A row mixes all elements, so the whole structure must have been read by now.
            for (size_t i = 0; i < elements; ++i) {
                const Out value = matrix.empty() ? values[i] : RowTimes(i, values);
                // `out` is a plain byte buffer that may not be aligned for `Out`, hence the copy.
                std::memcpy(&out[(sample * elements + i) * sizeof value], &value, sizeof value);
            }
        }
    }

    void DropMatrix() { matrix.clear(); }

private:
    // The limit applies to the expanded size, so it also bounds what `Load` allocates. An 8 by 8
    // matrix of floats takes exactly 256 bytes and passes; a 6 by 6 one of doubles takes 288 and
    // fails.
    static bool LoadTable(const KlvStream& entry, Structures& table) {
        return KlvSamplesByteSize(entry) <= kLargestTable &&
               table.Load(entry, 0, KlvEntryRepeat(entry)) == KlvResult::Success;
    }

    void TakeMatrix(KlvType type, ByteSpan bytes) {
        bool trivial = true;
        for (size_t i = 0; i < elements * elements; ++i) {
            const size_t offset = i * KlvTypeSize(type);
            trivial = trivial && IsZeroOrUnit(type, bytes, offset);
            matrix.push_back(ReadFactor<Out>(type, bytes, offset));
        }
        // Leaving the matrix empty is the signal for `ReadMatrix` to try the axis orders.
        if (trivial) matrix.clear();
    }

    void ReadAxisOrders(const KlvStream& stream) {
        const std::optional<KlvStream> input = KlvFindPrevious(stream, "ORIN");
        const std::optional<KlvStream> output = KlvFindPrevious(stream, "ORIO");
        if (!input || !output || elements < 2 || KlvEntryDataSize(*input) != elements ||
            KlvEntryDataSize(*output) != elements) {
            return;
        }
        // Rows follow the output order and columns the input order. With ORIN "YxZ" and ORIO "XYZ"
        // the first row is 0 -1 0, and the values 1 2 3 become -2 1 3. An output axis that has no
        // counterpart in the input gets a row of zeros.
        for (const uint8_t to : KlvEntryData(*output)) {
            for (const uint8_t from : KlvEntryData(*input)) {
                matrix.push_back(static_cast<Out>(AxisWeight(to, from)));
            }
        }
    }

    Out RowTimes(size_t row, const std::vector<Out>& values) const {
        using Sum = std::conditional_t<std::is_integral_v<Out>, uint64_t, Out>;  // Integers wrap.
        Sum sum = 0;
        for (size_t i = 0; i < elements; ++i) {
            // Casting to `uint64_t` avoids signed overflow and keeps the low bits right: -1 times
            // 5 is 2^64 - 5, which narrows to -5.
            sum += static_cast<Sum>(matrix[row * elements + i]) * static_cast<Sum>(values[i]);
        }
        return static_cast<Out>(sum);
    }

    size_t elements;
    std::vector<Out> divisors;
    std::vector<Out> matrix;  ///< Row by row; empty when there is none to apply.
};

template <typename Out>
KlvResult CopyScaled(const KlvStream& stream, std::span<uint8_t> out, uint32_t first,
                     uint32_t count) {
    Structures source;
    KlvResult result = source.Load(stream, first, count);
    if (result != KlvResult::Success) return result;
    // `types` has one letter per element, so this is the size of the scaled result, not of the raw
    // structures.
    if (source.types.size() * count * sizeof(Out) > out.size()) return KlvResult::BadArgument;
    if (source.types.find_first_not_of("BJLSbfjls") != std::string::npos) return KlvResult::BadType;

    Calibration<Out> calibration(source.types.size());
    result = calibration.ReadScales(stream);
    if (result == KlvResult::Success) result = calibration.ReadMatrix(stream);
    if (result != KlvResult::Success) return result;
    // A complex entry is scaled but not transformed. `ReadMatrix` has run all the same, so an
    // unusable MTRX still fails the call.
    if (KlvEntryType(stream) == kKlvComplex) calibration.DropMatrix();
    calibration.Apply(source, count, out);
    return KlvResult::Success;
}

}  // namespace

KlvResult KlvCopySamples(const KlvStream& stream, std::span<uint8_t> out, uint32_t firstSample,
                         uint32_t count) {
    if (KlvEntryType(stream) == kKlvNested || !KlvEntryFits(stream)) return KlvResult::BadStructure;
    // `Load` expands a compressed entry as a whole, and the room asked for here is that of the
    // whole entry even if `count` is smaller.
    const size_t room = KlvEntryIsCompressed(stream) ? KlvSamplesByteSize(stream)
                                                     : size_t{KlvEntryStructSize(stream)} * count;
    if (room > out.size()) return KlvResult::BadArgument;

    Structures source;
    const KlvResult result = source.Load(stream, firstSample, count);
    if (result != KlvResult::Success) return result;

    std::ranges::copy(source.bytes, out.begin());
    // A structure size of 0 implies no bytes, so the loop ends before it could stall.
    for (size_t start = 0; start < source.bytes.size(); start += source.size) {
        uint8_t* element = &out[start];
        for (const KlvType type : source.types) {
            const uint32_t size = KlvTypeSize(type);
            // Elements of these types keep their byte order from the stream.
            if (!IsOneOf(type, "FGU")) std::reverse(element, element + size);
            element += size;
        }
    }
    return KlvResult::Success;
}

KlvResult KlvCopyScaledSamples(const KlvStream& stream, std::span<uint8_t> out,
                               uint32_t firstSample, uint32_t count, KlvType outputType) {
    // Integer outputs stop at 32 bits. `Narrow` needs limits that a double holds exactly, and
    // `Divide` needs values that fit in an `int64_t`; an unsigned 64-bit output would break both.
    switch (outputType) {
        case 'b': return CopyScaled<int8_t>(stream, out, firstSample, count);
        case 'B': return CopyScaled<uint8_t>(stream, out, firstSample, count);
        case 's': return CopyScaled<int16_t>(stream, out, firstSample, count);
        case 'S': return CopyScaled<uint16_t>(stream, out, firstSample, count);
        case 'l': return CopyScaled<int32_t>(stream, out, firstSample, count);
        case 'L': return CopyScaled<uint32_t>(stream, out, firstSample, count);
        case 'f': return CopyScaled<float>(stream, out, firstSample, count);
        case 'd': return CopyScaled<double>(stream, out, firstSample, count);
        default: return KlvResult::BadType;
    }
}

uint32_t KlvScaledSamplesByteSize(const KlvStream& stream, KlvType outputType) {
    // Three elements, 200 structures and the output type 'f' give 3 * 200 * 4 = 2400 bytes.
    return KlvElementCount(stream) * KlvEntryRepeat(stream) * KlvTypeSize(outputType);
}

}  // namespace ZARN::Telemetry
