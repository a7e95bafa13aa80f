// The prefix codes of the highpass bands: one for each magnitude, followed by a sign bit (1 for
// negative) unless it is 0; a few for runs of zeros; and one that ends the band.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ZARN::Codec {

/// The low `length` bits of `bits`, written from the most significant.
struct Codeword {
    uint32_t length = 0;
    uint32_t bits = 0;

    bool operator==(const Codeword&) const = default;
};

struct RunCodeword {
    uint32_t zeros = 0;
    Codeword code;
};

struct Codebook {
    std::span<const Codeword> magnitudes;  ///< By magnitude. That of 0 is also a run of one zero.
    std::span<const RunCodeword> runs;     ///< The shortest run first.
    std::span<const Codeword> specials;    ///< The last ends a band; no other is written.
};

/// How large magnitudes are squeezed into a codebook's range.
enum class Companding { TwoStep, Cubic, None };

struct CodebookSet {
    std::string_view description;
    Codebook codebook;
    Companding companding;

    Codeword BandEnd() const { return codebook.specials.back(); }
    /// The index in `codebook.magnitudes` that stands for `magnitude`.
    int Compand(int magnitude) const;
    /// The magnitude that such an index stands for.
    int Expand(int index) const;
};

inline constexpr int kCodebookSetCount = 3;
inline constexpr int kCubicCodebookSet = 1;
inline constexpr int kLinearCodebookSet = 2;

/// `index` is below `kCodebookSetCount`.
const CodebookSet& GetCodebookSet(int index);

}  // namespace ZARN::Codec
