// Copies the structures of the current entry out of a stream, expanding them if need be.
#pragma once

#include <cstdint>
#include <span>

#include "telemetry/klv_stream.h"

namespace ZARN::Telemetry {

/// As they are, but in the host's byte order. For a compressed entry `out` must have room for all
/// of its structures.
KlvResult KlvCopySamples(const KlvStream& stream, std::span<uint8_t> out, uint32_t firstSample,
                         uint32_t count);

/// As physical values of `outputType` (one of b B s S l L f d). Each element is divided by its
/// SCAL; then the structure is multiplied by MTRX or, if that holds only 0 and ±1, its axes are
/// taken from the order ORIN to the order ORIO. An integer divided by zero gives 0.
KlvResult KlvCopyScaledSamples(const KlvStream& stream, std::span<uint8_t> out,
                               uint32_t firstSample, uint32_t count, KlvType outputType);

/// The room that all of the entry's scaled structures take.
uint32_t KlvScaledSamplesByteSize(const KlvStream& stream, KlvType outputType);

}  // namespace ZARN::Telemetry
