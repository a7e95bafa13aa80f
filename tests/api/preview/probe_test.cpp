/*
 * Checks what the engine finds out about a source. A helper gives a fresh engine the path and
 * returns its findings, which are compared whole, so a value filled in after a failed step shows
 * up too.
 */
#include "support/probe/probe.h"

#include <gtest/gtest.h>

#include "support/recorder/recorder.h"
#include "zarn/zarn.h"

namespace ZARN {
namespace {

using namespace Testing;

Findings Probe(const char16_t* path) {
    zarn_engine* engine = zarn_engine_create();
    zarn_engine_set_config_input_filepath(engine, path);
    const Findings findings = Testing::Probe(engine);
    zarn_engine_destroy(engine);
    return findings;
}

TEST(Probe, DescribesARecordingAtAnyPath) {
    // The same name is given to the engine in UTF-16, where the last character before the dot
    // takes two units.
    const std::filesystem::path path = "a b \u00e9\U0001F3A5.mp4";
    for (const char* projection : {"EACO", "EAC0", "EACT"}) {
        Record(path, {.faceEdge = 42, .projection = projection});
        // Twelve frames at 30000/1001 a second last 400'400 microseconds.
        EXPECT_EQ(Probe(u"a b \u00e9\U0001F3A5.mp4"),
                  Findings(file_size(path), 3, 30000, 1001, 400'400));
    }
}

TEST(Probe, StopsAtWhatItCannotFindOut) {
    EXPECT_EQ(Probe(u"missing.mp4"), Findings());
    EXPECT_EQ(Probe(u"."), Findings());

    const auto expect = [](const Recording& recording, std::string_view atom, size_t offset,
                           uint8_t value, uint32_t capabilities) {
        Record("a.mp4", recording);
        Bytes file = ReadFile("a.mp4");
        // Here the offset counts from the type's first letter, so 0 turns "PRJT" into "XRJT". In
        // "hvcC", 21 is byte 17 of the content, and the low three bits of 0xFA add 2 to eight
        // bits.
        if (!atom.empty()) file[FindType(file, atom) + offset] = value;
        WriteFile("a.mp4", file);
        EXPECT_EQ(Probe(u"a.mp4"), Findings(file.size(), capabilities, 0, 0, 0)) << atom;
    };
    expect({.faceEdge = 42, .telemetry = false}, "", 0, 0, 0);
    expect({.faceEdge = 42, .projection = "FSFB"}, "", 0, 0, 0);
    expect({.faceEdge = 42, .projection = ""}, "", 0, 0, 0);
    expect({.faceEdge = 42}, "PRJT", 0, 'X', 0);
    // Level 6, and ten bits of luma.
    expect({.faceEdge = 42}, "avcC", 7, 60, ZARN_CAPABILITY_EAC);
    expect({.faceEdge = 84, .codec = Platform::VideoCodec::Hevc}, "hvcC", 21, 0xFA,
           ZARN_CAPABILITY_EAC);
}

}  // namespace
}  // namespace ZARN
