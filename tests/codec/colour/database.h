/*
 * Gives each test a colour state whose settings, LUT and override folders lie in a scratch
 * directory, and turns metadata tuples into a sample that updates it.
 */
#pragma once

#include <gtest/gtest.h>

#include "codec/colour/metadata/color_database.h"
#include "codec/format/section_writers.h"
#include "support/scratch_directory.h"
#include "support/tuples.h"

namespace ZARN::Codec {

/// A decoder's colour state, with a clock and colour folders of its own.
class Database : public testing::Test {
protected:
    Database() {
        colors.settingsFile = folder / "settings.conf";
        // Reads now through this, so a test moves time by assigning the field, and the clock must
        // not outlive the fixture.
        colors.clock = [this] { return now; };
        SettingsFile::Write({{"LUTPath", folder.Path()}, {"OverridePath", folder.Path()}},
                            colors.settingsFile);
        std::filesystem::create_directory(folder / "db");
    }

    void Update(const Testing::Tuples& tuples, SampleType type = SampleType::IntraFrame) {
        std::vector<uint8_t> sample(1024);
        BitstreamWriter writer(sample);
        BitstreamWriteTagValue(writer, BitstreamTag::TypeOfSample, type);
        // Without tuples the sample holds just its type tag and zeroed bytes.
        if (!tuples.bytes.empty()) WriteMetadataChunk(writer, tuples.bytes);
        UpdateColorDatabase(colors, sample, colorSpace);
    }

    float Exposure() const { return colors.parameters.Eye(0).exposure + 1; }

    Testing::ScratchDirectory folder;
    ClockReading now{};
    DecoderColors colors;
    ColorSpaceFlags colorSpace{};
};

}  // namespace ZARN::Codec
