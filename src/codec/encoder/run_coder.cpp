#include "codec/encoder/run_coder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "codec/pixel/samples.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

/// Values are taken in blocks of one bit each in a word, so that the loop over those that are not
/// zero has no branch that depends on them.
constexpr int kBlockSize = 64;

/// A shorter run takes at most 24 bits, and so fits in one write with the value after it.
constexpr size_t kLongRun = 64;

void EmitZeroRun(BitPacker& bits, size_t zeros, const EncoderCodeTables& tables) {
    while (zeros > 0) {
        const RunCodeword& run = tables.runs[std::min<size_t>(zeros, tables.kLongestRun)];
        bits.Put(run.code.bits, run.code.length);
        zeros -= run.zeros;
    }
}

/// Gives each value's index in the code table, and a word whose bit i says that value i is not 0.
uint64_t ScanBlock(const int16_t* values, std::array<uint16_t, kBlockSize>& indices) {
    constexpr int16_t kLimit = EncoderCodeTables::kMaxMagnitude;
    std::array<uint8_t, kBlockSize> flags;
    for (int i = 0; i < kBlockSize; ++i) {
        const int16_t limited = std::min(std::max<int16_t>(values[i], -kLimit), kLimit);
        indices[i] = limited & (EncoderCodeTables::kValueCount - 1);
        flags[i] = values[i] != 0;
    }
    uint64_t mask = 0;
    for (int i = 0; i < kBlockSize / 8; ++i) {
        // The product gathers the low bit of each of eight bytes in its top byte.
        mask |= LoadWord<uint64_t>(flags.data(), i) * 0x0102040810204080 >> 56 << (8 * i);
    }
    return mask;
}

/// Returns the zeros that are pending afterwards.
ZARN_HOT_ROW size_t AppendRuns(BitPacker& stream, const EncoderCodeTables& tables,
                               size_t pendingZeros, const int16_t* values, ptrdiff_t count) {
    BitPacker bits = stream;
    std::array<uint16_t, kBlockSize> indices;
    std::array<int16_t, kBlockSize> lastBlock{};
    // Where the current run began, from the start of the block.
    ptrdiff_t runStart = -static_cast<ptrdiff_t>(pendingZeros);

    for (; count > 0; count -= kBlockSize, runStart -= kBlockSize, values += kBlockSize) {
        if (count < kBlockSize) {
            std::copy_n(values, count, lastBlock.begin());
            values = lastBlock.data();
        }
        for (uint64_t mask = ScanBlock(values, indices); mask != 0; mask &= mask - 1) {
            const ptrdiff_t position = std::countr_zero(mask);
            size_t zeros = position - runStart;
            runStart = position + 1;
            if (zeros >= kLongRun) [[unlikely]] {
                EmitZeroRun(bits, zeros, tables);
                zeros = 0;
            }
            const Codeword run = tables.runs[zeros].code;
            const Codeword value = tables.values[indices[position]];
            bits.Put(uint64_t{run.bits} << value.length | value.bits, run.length + value.length);
        }
    }
    stream = bits;
    return count - runStart;
}

}  // namespace

RunCoder::RunCoder(BitstreamWriter& writer, int codebookSet)
    : writer(writer),
      tables(GetEncoderCodeTables(codebookSet)),
      bandEnd(GetCodebookSet(codebookSet).BandEnd()) {}

void RunCoder::Append(std::span<const int16_t> values) {
    pendingZeros = AppendRuns(writer.bits, tables, pendingZeros, values.data(), std::ssize(values));
}

void RunCoder::Finish() {
    EmitZeroRun(writer.bits, pendingZeros, tables);
    pendingZeros = 0;
    BitstreamWriteBits(writer, bandEnd.bits, bandEnd.length);
}

}  // namespace ZARN::Codec
