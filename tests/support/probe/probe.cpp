/*
 * Creates a file descriptor for the engine, reads five properties in the order of the `Findings`
 * tuple, and destroys the descriptor before returning, so that the result holds nothing but
 * numbers.
 */
#include "support/probe/probe.h"

namespace ZARN::Testing {

Findings Probe(zarn_engine* engine) {
    zarn_file_descriptor* file = zarn_file_descriptor_create(engine);
    const Findings findings = {zarn_file_descriptor_get_size(file),
                               zarn_file_descriptor_get_capabalities(file),
                               zarn_file_descriptor_get_framerate_numerator(file),
                               zarn_file_descriptor_get_framerate_denominator(file),
                               zarn_file_descriptor_get_duration(file)};
    zarn_file_descriptor_destroy(file);
    return findings;
}

}  // namespace ZARN::Testing
