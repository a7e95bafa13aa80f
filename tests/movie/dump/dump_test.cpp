/*
 * Checks the two text forms of the atoms: Dump, which appends to a string, and Print, which writes
 * to standard output. Dumped and Printed collect them as strings, and Replaced turns one form into
 * the other, so that a test need only list where they differ. A camera movie is compared with a
 * stored text, and classes it lacks with texts built in place. Damaged movies must still give a
 * dump whose outer block is closed.
 */
#include <gmock/gmock.h>

#include "movie/atoms/movie_atom.h"
#include "movie/dump/text_sink.h"
#include "support/movie_bytes/camera_movie.h"
#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using namespace std::string_literals;

// The search goes on behind the inserted text. In "a\nb", turning "\n" into "\r\n" matches at 1
// and searches on from 3; a search from 1 would find the same "\n" again without end. An empty
// from would also loop, since it is found everywhere.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

/// With "\n" at the ends of lines, which must all have been "\r\n".
std::string Dumped(const auto& part, uint32_t depth = 0) {
    std::string text;
    part.Dump(&text, depth);
    std::string plain = Replaced(text, "\r\n", "\n");
    // Converting back restores the original only if no "\n" stood alone, because a bare one would
    // gain a "\r".
    EXPECT_EQ(Replaced(plain, "\n", "\r\n"), text);
    return plain;
}

std::string Printed(const auto& part) {
    testing::internal::CaptureStdout();
    part.Print();
    return testing::internal::GetCapturedStdout();
}

// Unlike the function of the same name in parsed.h, this one accepts bytes left over.
template <typename Part>
Part Parsed(const Bytes& bytes, Part part = Part()) {
    ByteCursor cursor = ByteCursor::ForReading(bytes);
    EXPECT_EQ(part.Parse(cursor), AtomResult::Success);
    return part;
}

TEST(Dump, ShowsACameraMovie) {
    // The stored text must have bare "\n" line ends, since that is what Dumped returns.
    const Bytes golden = ReadFile(ZARN_GOLDEN_DUMP);
    const std::string dumped = Dumped(Parsed<MovieAtom>(CameraMoov()));
    EXPECT_EQ(dumped, std::string(golden.begin(), golden.end()));
}

TEST(Print, DiffersFromDumpInAFewLines) {
    const MovieAtom movie = Parsed<MovieAtom>(CameraMoov());
    const std::string zeros(4, '\0');
    // Each pair is a piece of the dump and what Print writes in its place. Print keeps zero bytes,
    // so strings that hold them are built with an explicit length; a plain literal would end at
    // the first zero. The tab before Vendor keeps "Lens Vendor: " from matching.
    const std::pair<std::string, std::string> differences[] = {
        {"UUIDStr = ", "UUID Str = "},
        {"0000000032  0000000016  ", "32, 16, "},
        {"|\t|\t|\t|\tTAG: 1.050 sec\n|\t|\t|\t|\tTAG: 61.000 sec\n",
         "TAG: 1.050 sec \nTAG: 61.000 sec \n"},
        {"Type: FOV\n", "Type: FOV\0\n"s},
        {"CompressorName: ", "CompressorName: " + std::string(31, '\0')},
        {"\tVendor: ", "\tVendor: " + zeros},
        {"ComponentType: ", "ComponentType: " + zeros},
        {"ComponentManufacturer: ", "ComponentManufacturer: " + zeros},
    };
    std::string expected = Dumped(movie);
    for (const auto& [dumped, printed] : differences)
        expected = Replaced(expected, dumped, printed);
    EXPECT_EQ(Printed(movie), expected);

    DataReference reference;
    // Dump shows no more than 1024 of the letters. Print shows all 2000, in 40 lines of 50, which
    // leaves the zero and the y for a line of their own.
    reference.Data = Join({Bytes(2000, 'x'), {0, 'y'}});
    EXPECT_EQ(std::ranges::count(Dumped(reference), 'x'), 1024);
    EXPECT_THAT(Printed(reference),
                testing::HasSubstr("\n|\t|\t" + std::string(50, 'x') + "\n|\t|\t\0y\n"s));

    // Dump leaves out the zero but goes on to the b behind it.
    const UnparsedAtom raw("abcd"_cc, {'a', 0, 'b'});
    EXPECT_THAT(Dumped(raw), testing::HasSubstr("\tab\n"));
    EXPECT_THAT(Printed(raw), testing::HasSubstr("\ta\0b\n"s));
}

TEST(Dump, ShowsTheClassesThatTheMovieLacks) {
    // A '>' stands for one level of indentation.
    const auto block = [](const std::string& name, const std::string& lines) {
        return "***** " + name + " Begin\n" + lines + "***** " + name + " End\n";
    };
    const std::string blanks(25, ' ');
    // TextSampleDescription dumps its base as a block at this same depth, so both cases share the
    // text.
    const std::string root =
        block("SampleDescriptionOD",
              ">Size: 0\n>DataFormat: ODHD\n>Reserved: 000000\n>DataReferenceIndex: 1\n");
    // Sizes include headers: tcmi has 8 + 4 + 20 + 5 = 37 bytes, and tmcd adds 8. The font name
    // claims 200 letters (0xC8) but four follow, and just those are shown. The free atom's 38 - 8
    // = 30 blanks break after 25.
    const std::pair<std::string, std::string> cases[] = {
        {Dumped(Parsed<FtypAtom>(Ftyp()), 2), ">>Size: 20\n>>Type: ftyp\n"},
        {Dumped(FreeAtom(38)),
         block("FreeAtom",
               ">Size: 38\n>Type: free\n>Free Payload Size: 30\n>>" + blanks + "\n>>     \n")},
        {Dumped(UnparsedAtom("meta"_cc, Bytes(50, ' '))),
         block("UnparsedAtom",
               ">Size: 0\n>Type: meta\n>DataSize: 50\n>Data: \n>>" + blanks + blanks + "\n")},
        {Dumped(MediaInformationAtom()), block("MediaInformationAtom", ">Size: 0\n>Type: minf\n")},
        {Dumped(Parsed<TimeCodeMediaHandlerAtom>(Atom(
             "tmcd",
             {FullAtom("tcmi", 0, {U16({1, 2, 3, 0, 4, 5, 6, 7, 8, -1}), Text("\xC8Sans")})}))),
         block("TimeCodeMediaHandlerAtom",
               ">Size: 45\n>Type: tmcd\n>***** TimeCodeMediaInformationAtom Begin\n>>Size: 37\n"
               ">>Type: tcmi\n>>Version: 0\n>>Flags: 00 00 00\n>>TextFont: 1\n>>TextFace: 2\n"
               ">>TextSize: 3\n>>TextColor: 4 5 6\n>>BackgroundColor: 7 8 65535\n>>Name: Sans\n"
               ">***** TimeCodeMediaInformationAtom End\n")},
        {Dumped(Parsed<ChunkOffsetAtom>(FullAtom("co64", 0, {U32({1}), U64({5'000'000'000})}))),
         block("ChunkOffsetAtom",
               ">Size: 24\n>Type: co64\n>Version: 0\n>Flags: 00 00 00\n"
               ">NumberOfEntries: 1\n>ChunkOffsetTable: \n>>005000000000  \n")},
        {Dumped(GammaAtom()), block("GammaAtom", ">Size: 0\n>Type: gama\n>Gamma: 2.200\n")},
        {Dumped(Parsed<ColorAtom>(Atom("colr", {Text("nclx"), U16({9, 16, 6}), {128}}))),
         block("ColorAtom",
               ">Size: 19\n>Type: colr\n>ColorParamType: nclx\n>Primaries: 9\n"
               ">TransferFunction: 16\n>Matrix: 6\n>nclx reserved byte: 128\n")},
        {Dumped(FieldsAtom()),
         block("FieldsAtom", ">Size: 0\n>Type: fiel\n>Fields: 1\n>Detail: 0\n")},
        {Dumped(Parsed<ClearApertureAtom>(Atom("clap", {U32({1, 2, 3, 4, -5, 6, 7, 8})}))),
         block("ClearApertureAtom",
               ">Size: 40\n>Type: clap\n>Width N: 1 / D: 2\n>Height N: 3 / D: 4\n"
               ">HorizOff N: -5 / D: 6\n>VertOff N: 7 / D: 8\n")},
        {Dumped(AVCCAtom()), block("AVCCAtom", "Size: 0\nType: avcC\n")},
        {Dumped(HVCCAtom()), block("HVCCAtom", "Size: 0\nType: hvcC\n")},
        {Dumped(GenericSoundCompressionAtom()),
         block("GenericSoundCompressionAtom", "Size: 0\nType: esds\n")},
        {Dumped(SA3DAtom()), block("SA3DAtom", "Size: 0\nType: SA3D\n")},
        {Dumped(NameAtom()), block("NameAtom", ">Size: 0\n>Type: name\n>No Name Supplied\n")},
        {Dumped(KavriCameraSettingsAtom()),
         block("SETTAtom", ">Size: 0\n>Type: SETT\n>Camera Settings: ")},
        {Dumped(KavriCameraLensAtom()),
         block("LENSAtom", ">Size: 0\n>Type: Lens\n>Lens Vendor: \n")},
        {Dumped(SampleDescriptionOD()), root},
        {Dumped(TextSampleDescription()),
         block(
             "TextSampleDescription",
             root +
                 ">DisplayFlags: 0\n>TextJustificiation: 0\n>BackgroundColor: 0  0  0\n"
                 ">DefaultTextBox Rect: 0  0  0  0\n>Reserved0: 0d\n>FontNumber: 0\n>FontFace: 0\n"
                 ">Reserved1: 0\n>Reserved2: 0\n>ForegroundColor: 0  0  0\n>No Textname "
                 "Supplied\n")},
    };
    // As each '>' becomes an indentation, no expected text can contain a real one.
    for (const auto& [dumped, expected] : cases) EXPECT_EQ(dumped, Replaced(expected, ">", "|\t"));
}

TEST(Dump, ShowsLongTextsWholeAndNothingToANullString) {
    // The length shows that no fixed buffer cuts the name, and the '%' signs that it is not used
    // as a format string.
    const std::string name(5000, '%');
    const KavriCameraQRIDAtom atom(Text(name));
    EXPECT_THAT(Dumped(atom), testing::HasSubstr("QRID: " + name + "\n"));

    testing::internal::CaptureStdout();
    // A null string must not send the dump to standard output.
    atom.Dump(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Dump, AppendsACodeUpToItsFirstZero) {
    std::string text = "Type: ";
    // Here, unlike in raw data, the letter behind the zero is dropped too.
    AppendFourccText(&text, "FO\0V"_cc);
    EXPECT_EQ(text, "Type: FO");
}

TEST(Dump, ShowsDamagedMoviesAsFarAsTheyWereRead) {
    // The offset comes from the undamaged movie, so the damage must not move the header.
    const size_t moov = OffsetOf(CameraMovie(), "moov");
    for (const auto& movies : {MoviesWithLyingSizes(), MoviesWithAChangedByte()}) {
        for (const DamagedMovie& damaged : movies) {
            ByteCursor cursor = ByteCursor::ForReading(std::span(damaged.bytes).subspan(moov));
            MovieAtom movie;
            const AtomResult result = movie.Parse(cursor);
            // Some damage may go unnoticed, but where parsing fails, Malformed is the one error
            // allowed. Wherever it stopped, Dump must work on what was read and still write the
            // closing line.
            EXPECT_THAT(result, testing::AnyOf(AtomResult::Success, AtomResult::Malformed));

            std::string text;
            movie.Dump(&text);
            EXPECT_TRUE(text.ends_with("\n***** MovieAtom End\r\n")) << damaged.damage;
        }
    }
}

}  // namespace
}  // namespace ZARN::Movie
