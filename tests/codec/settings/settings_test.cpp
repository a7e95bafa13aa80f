/*
 * Checks how settings text is parsed, escaped and merged, and how the colour folders follow from
 * it. The tests on the settings file work in a scratch directory, while the last one writes to the
 * default location and changes the PUBLIC variable, so its steps build on each other.
 */
#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>

#include "codec/settings/color_paths.h"
#include "codec/settings/settings_file.h"
#include "support/scratch_directory.h"

namespace ZARN::Codec {
namespace {

using namespace std::string_literals;

TEST(SettingsFile, ReadsWhatAUserWrote) {
    const Testing::ScratchDirectory scratch;
    EXPECT_FALSE(SettingsFile::Open(scratch / "settings"));
    // The value of D keeps its second equals sign and the unknown escape \b, while \x41 becomes A.
    // The last line has no newline and must still be read.
    std::ofstream(scratch / "settings") << "# note\nA=12\r\nB=0xFFFFFFFF\nC=12x\nD=a=\\b\\x41";
    const SettingsFile settings = SettingsFile::Open(scratch / "settings").value();
    EXPECT_EQ(settings.Number("A"), 12);
    EXPECT_EQ(settings.Number("B"), 0xFFFFFFFF);
    EXPECT_EQ(settings.Number("C"), std::nullopt);
    EXPECT_EQ(settings.Text("D"), "a=\\bA");
    EXPECT_EQ(settings.Text("E"), std::nullopt);
}

TEST(SettingsFile, AWrittenValueCannotDisturbTheOthers) {
    const Testing::ScratchDirectory scratch;
    const std::filesystem::path path = scratch / "new/settings";
    // Unescaped, the newline would start a second LUTPath line. The s suffix keeps the final NUL
    // in the string.
    const std::string hostile = "x\nLUTPath=/elsewhere\r\\x41\0"s;
    ASSERT_TRUE(SettingsFile::Write({{"LUTPath", "/looks"}, {"LastTimecode", "old"}}, path));
    // Names left out of a write keep their old values, so LUTPath must survive this one.
    ASSERT_TRUE(SettingsFile::Write({{"LastTimecode", hostile}}, path));
    const SettingsFile settings = SettingsFile::Open(path).value();
    EXPECT_EQ(settings.Text("LUTPath"), "/looks");
    EXPECT_EQ(settings.Text("LastTimecode"), hostile);
}

TEST(ColorPaths, ComeFromTheSettingsOrTheSharedFolder) {
    // PUBLIC must be set beforehand, because a std::string cannot be built from a null pointer.
    const std::string shared = std::getenv("PUBLIC");
    SettingsFile::Write({{"OverridePath", "/over"}});
    EXPECT_EQ(ReadColorPaths().OverrideFile("a"), shared + "/Ondaline/LUTs/a");
    EXPECT_EQ(ReadColorPaths().DatabaseFile("a"), shared + "/Ondaline/LUTs/db/a");

    unsetenv("PUBLIC");
    EXPECT_EQ(ReadColorPaths().OverrideFile("a"), "/over/a");
    EXPECT_EQ(ReadColorPaths().LookFile("a"), "");
    EXPECT_EQ(ReadColorPaths("missing").OverrideFile("a"), "");
    setenv("PUBLIC", shared.c_str(), 1);

    // OverridePath is still stored from the first write. With LUTPath present the settings win
    // even though PUBLIC is set again, and the relative DBPath is taken from LUTPath.
    SettingsFile::Write({{"LUTPath", "/looks"}, {"DBPath", "clips"}});
    EXPECT_EQ(ReadColorPaths().OverrideFile("a"), "/over/a");
    EXPECT_EQ(ReadColorPaths().DatabaseFile("a"), "/looks/clips/a");
}

}  // namespace
}  // namespace ZARN::Codec
