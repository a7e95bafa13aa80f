/*
 * Opens movie files through QuickTimeFileReader and checks that the header is found or that the
 * refusal gives the right reason. Open in the fixture writes the bytes to a scratch file, opens it
 * and lets the reader scan it. The file, the reader and the moov cursor stay in the fixture, so a
 * test can inspect them or scan again.
 */
#include "movie/file/quicktime_file.h"

#include <gmock/gmock.h>

#include "support/movie_bytes/camera_movie.h"
#include "support/movie_bytes/movie_bytes.h"
#include "support/scratch_directory.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;

class QuickTimeFileTest : public testing::Test {
protected:
    MovieResult Open(const Bytes& bytes) {
        WriteFile(path, bytes);
        EXPECT_EQ(file.OpenRead(path), FileResult::Success);
        return reader.Open(&file, moov);
    }

    ScratchDirectory directory;
    std::filesystem::path path = directory / "movie";
    FileIO file;
    QuickTimeFileReader reader;
    ByteCursor moov;
};

TEST_F(QuickTimeFileTest, FindsTheHeaderWhereverItIs) {
    // Neither an mdat with a 64-bit size in front nor an ftyp that comes second may hide the
    // header.
    const Bytes before = Join({LongAtom("mdat", {Bytes(1000)}), Ftyp()});
    ASSERT_EQ(Open(Join({before, CameraMoov(), Atom("free")})), MovieResult::Success);
    EXPECT_EQ(reader.moovOffset, before.size());
    EXPECT_EQ(reader.moovSize, CameraMoov().size());
    EXPECT_EQ(Bytes(moov.Window().begin(), moov.Window().end()), CameraMoov());
    EXPECT_EQ(reader.fileType.MajorBrand, "mp41"_cc);
    EXPECT_EQ(reader.movie.Tracks.size(), 4U);
    EXPECT_EQ(reader.OpenFile(nullptr), MovieResult{0x10001});
}

TEST_F(QuickTimeFileTest, SaysWhyTheScanFoundNoFileType) {
    // The fourth case could trap a scan for ever: at offset 8, a size of -8 wraps round to offset
    // 0, where the free atom starts again.
    const struct {
        Bytes first;
        uint32_t result;
    } cases[] = {
        {Join({U32({0}), Text("mdat")}), 0x10001},
        {Atom("skip"), 0x10002},
        {Join({U32({4}), Text("free")}), 0x10004},
        {Join({Atom("free"), U32({1}), Text("mdat"), U64({-8})}), 0x10004},
        {Join({U32({99999}), Text("mdat")}), 0x1000A},
    };
    for (const auto& [first, result] : cases) {
        EXPECT_EQ(Open(Join({first, Ftyp(), CameraMoov()})), MovieResult::NotAMovie);
        EXPECT_EQ(reader.FindFtyp().Error(), MovieResult{result});
    }
}

TEST_F(QuickTimeFileTest, RefusesEveryTruncation) {
    const Bytes movie = CameraMovie();
    ASSERT_EQ(Open(movie), MovieResult::Success);
    // The sizes go down because growing a file again would fill it with zeros instead of the lost
    // bytes.
    for (size_t size = movie.size(); size-- > 0;) {
        std::filesystem::resize_file(path, size);
        EXPECT_TRUE(Failed(reader.OpenFile(&file))) << size;
    }
}

TEST_F(QuickTimeFileTest, RefusesSizesAndCountsThatLie) {
    for (const auto& [damage, bytes] : MoviesWithLyingSizes()) {
        EXPECT_EQ(Open(bytes), AsModelError(AtomResult::Malformed)) << damage;
    }
}

}  // namespace
}  // namespace ZARN::Movie
