/*
 * Turns the codebooks into lookup tables for encoding and decoding. For the encoder, runs and
 * signed values map to ready codewords, and a table of 12-bit prefixes leads back from short
 * codes. For the decoder, `CodeTree` arranges the codes as a tree, walks it from each inner node
 * with each group of four bits, and records the outcomes as states, whose magnitudes are expanded
 * afterwards. `TableOfSet` builds and keeps both kinds.
 */
#include "codec/format/code_tables.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

namespace ZARN::Codec {
namespace {

Codeword Append(Codeword first, Codeword second) {
    return {first.length + second.length, first.bits << second.length | second.bits};
}

Codeword SignedCode(const Codebook& codebook, int index, bool negative) {
    const Codeword magnitude = codebook.magnitudes[index];
    return index == 0 ? magnitude : Append(magnitude, {1, negative});
}

/// The longest runs first, until the next code that is due does not fit.
RunCodeword CodeForRun(const Codebook& codebook, uint32_t zeros) {
    // Keeps the shifts in `Append` below 32. The result may therefore cover fewer than `zeros`;
    // its own `zeros` tells how many.
    constexpr uint32_t kMaxLength = 31;
    RunCodeword result;
    const auto appendAll = [&](const RunCodeword& run) {
        while (result.zeros + run.zeros <= zeros) {
            if (result.code.length + run.code.length > kMaxLength) return false;
            result = {result.zeros + run.zeros, Append(result.code, run.code)};
        }
        return true;
    };
    // `all_of` stops at the first false, so nothing shorter is tried once a code did not fit. If
    // the runs were 20 and 8, 30 zeros would become 20, 8 and two single ones.
    if (std::all_of(codebook.runs.rbegin(), codebook.runs.rend(), appendAll)) {
        appendAll({1, codebook.magnitudes[0]});
    }
    return result;
}

auto BuildRunLookupTable(const Codebook& codebook) {
    decltype(EncoderCodeTables::runs) table;
    for (uint32_t zeros = 0; zeros < table.size(); ++zeros) {
        table[zeros] = CodeForRun(codebook, zeros);
    }
    return table;
}

auto BuildMagnitudeCodeTable(const CodebookSet& set) {
    constexpr int kCount = EncoderCodeTables::kValueCount;
    decltype(EncoderCodeTables::values) table;
    for (int value = -kCount / 2; value < kCount / 2; ++value) {
        // The mask puts negative values in the upper half: -1 goes to 2047 and -1024 to 1024.
        table[value & (kCount - 1)] =
            SignedCode(set.codebook, set.Compand(std::abs(value)), value < 0);
    }
    return table;
}

FastLookupTable BuildFastLookupTable(const Codebook& codebook) {
    FastLookupTable table{};
    uint8_t number = 0;
    const auto enter = [&](Codeword code, uint16_t count, uint8_t magnitude) {
        // A code of 5 bits leaves 7 spare and so fills the 128 entries that begin with it.
        if (const int spare = kFastLookupBits - static_cast<int>(code.length); spare >= 0) {
            std::fill_n(&table[code.bits << spare], 1 << spare,
                        FastLookupEntry{count, magnitude, static_cast<uint8_t>(code.length)});
        } else if (FastLookupEntry& entry = table[code.bits >> -spare]; entry.length == 0) {
            entry = {0, number, kFastLookupBits};
        }
        ++number;
    };
    for (const Codeword& code : codebook.magnitudes) enter(code, 1, number);
    for (const RunCodeword& run : codebook.runs) enter(run.code, run.zeros, 0);

    // Single zeros, each a 0 bit, are taken together.
    for (unsigned bits = 0; bits < table.size() / 2; ++bits) {
        // 000001000000 is 64, which has a bit width of 7, so 12 - 7 = 5 zeros in 5 bits. This
        // overwrites what `enter` stored for a single zero.
        const auto zeros = static_cast<uint8_t>(kFastLookupBits - std::bit_width(bits));
        table[bits] = {zeros, 0, zeros};
    }
    return table;
}

EncoderCodeTables BuildCodebookTables(const CodebookSet& set) {
    return {BuildRunLookupTable(set.codebook), BuildMagnitudeCodeTable(set),
            BuildFastLookupTable(set.codebook)};
}

/// The codes of a codebook as a binary tree, whose inner nodes are the decoder's states.
class CodeTree {
public:
    explicit CodeTree(const Codebook& codebook) {
        Insert(codebook.magnitudes[0], {.zeros = 1});
        for (int index = 1; index < std::ssize(codebook.magnitudes); ++index) {
            Insert(SignedCode(codebook, index, false), {.value = index});
            Insert(SignedCode(codebook, index, true), {.value = -index});
        }
        for (const RunCodeword& run : codebook.runs) Insert(run.code, {.zeros = run.zeros});
        // Counts up so that the last special gets `kBandEnd`: three of them become 32765, 32766
        // and 32767.
        int special = FsmEntry::kBandEnd - static_cast<int>(codebook.specials.size());
        for (const Codeword& code : codebook.specials) Insert(code, {.value = ++special});
    }

    std::vector<FsmState> BuildFsmTable() const {
        std::vector<FsmState> states(nodes.size());
        for (size_t state = 0; state < states.size(); ++state) {
            for (int bits = 0; bits < 16; ++bits) states[state][bits] = Follow(state, bits);
        }
        return states;
    }

private:
    /// To another node or, at the end of a code, back to the root with what the code stands for.
    struct Edge {
        size_t node = 0;
        uint32_t zeros = 0;
        int value = 0;
    };

    // A code needs at least one bit, or `length - 1` would wrap. Node 0 is the root, which is
    // nobody's child, so 0 can also mean that a child does not exist yet. The last bit gets no
    // node: its edge holds the meaning and leads back to the root.
    void Insert(Codeword code, Edge meaning) {
        size_t node = 0;
        for (uint32_t shift = code.length - 1; shift > 0; --shift) {
            const int bit = code.bits >> shift & 1;
            if (nodes[node][bit].node == 0) {
                nodes[node][bit].node = nodes.size();
                nodes.emplace_back();
            }
            node = nodes[node][bit].node;
        }
        nodes[node][code.bits & 1] = meaning;
    }

    /// A value takes at least three bits, so no zero comes between two that end in one step.
    FsmEntry Follow(size_t node, int bits) const {
        FsmEntry entry;
        uint32_t skip = 0;
        uint32_t advance = 0;
        for (int shift = 3; shift >= 0; --shift) {
            const Edge& edge = nodes[node][bits >> shift & 1];
            const auto value = static_cast<int16_t>(edge.value);
            // Later bits are ignored, and zeros counted earlier in this step are dropped.
            if (value >= FsmEntry::kFirstSpecial) return {.value0 = value};
            if (value != 0) (advance++ == 0 ? entry.value0 : entry.value1) = value;
            (advance == 0 ? skip : advance) += edge.zeros;
            node = edge.node;
        }
        entry.skipWord = static_cast<uint16_t>(advance << 12 | skip);
        // Within an unfinished code this is an inner node, from which the next four bits go on.
        entry.nextState = static_cast<uint16_t>(node);
        return entry;
    }

    std::vector<std::array<Edge, 2>> nodes{1};
};

/// Undoes the companding, which never touches the 1 that `value1` can be.
void ExpandFsmTable(std::span<FsmState> states, const CodebookSet& set) {
    for (FsmState& state : states) {
        for (FsmEntry& entry : state) {
            if (entry.value0 >= FsmEntry::kFirstSpecial) continue;
            const int magnitude = set.Expand(std::abs(entry.value0));
            entry.value0 = static_cast<int16_t>(entry.value0 < 0 ? -magnitude : magnitude);
        }
    }
}

std::vector<FsmState> BuildDecoderFsmTables(const CodebookSet& set) {
    std::vector<FsmState> states = CodeTree(set.codebook).BuildFsmTable();
    ExpandFsmTable(states, set);
    return states;
}

template <auto Build>
const auto& TableOfSet(int set) {
    // A local static is initialised once even if threads race, and each `Build` has its own. The
    // first call builds all three sets, whichever is asked for.
    static const std::array tables = {Build(GetCodebookSet(0)), Build(GetCodebookSet(1)),
                                      Build(GetCodebookSet(2))};
    static_assert(tables.size() == kCodebookSetCount);
    return tables[set];
}

}  // namespace

const EncoderCodeTables& GetEncoderCodeTables(int set) {
    return TableOfSet<BuildCodebookTables>(set);
}

std::span<const FsmState> GetFsmTable(int set) {
    return TableOfSet<BuildDecoderFsmTables>(set);
}

}  // namespace ZARN::Codec
