#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/format/bitstream_writer.h"
#include "codec/format/code_tables.h"

namespace ZARN::Codec {

/// Writes the values of one band as runs of zeros and signed magnitudes. A run carries on from one
/// call to the next.
class RunCoder {
public:
    RunCoder(BitstreamWriter& writer, int codebookSet);

    /// Magnitudes are limited to what the codebook set can hold.
    void Append(std::span<const int16_t> values);
    void AppendZeros(size_t count) { pendingZeros += count; }
    /// Writes the last run and the band's end code.
    void Finish();

private:
    BitstreamWriter& writer;
    const EncoderCodeTables& tables;
    Codeword bandEnd;
    size_t pendingZeros = 0;
};

}  // namespace ZARN::Codec
