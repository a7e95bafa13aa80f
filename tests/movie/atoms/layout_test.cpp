/*
 * Checks how atoms are read from bytes and written back, by comparing whole byte strings that
 * small helpers put together. Most tests are tables of rows run through one loop: a row names an
 * atom, its input, and the bytes, result or cursor position expected. They cover what is kept
 * exactly, what is put in another form, and where the cursor stands after a failure, which differs
 * between atoms. The later tests deal with long sizes and times, copies of whole trees, and names
 * and colour data stored in more than one way.
 */
#include <gmock/gmock.h>

#include "parsed.h"
#include "support/movie_bytes/camera_movie.h"

namespace ZARN::Movie {
namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::FieldsAre;

// The buffer is exactly as large as GetSize says: too small a size makes Write fail, too large a
// one leaves bytes remaining. Being a template, it gives every atom type a plain function with the
// same signature, which the tables below can store.
template <typename Part>
Bytes Rewritten(const Bytes& bytes) {
    Part part = Parsed<Part>(bytes);
    Bytes written(part.GetSize());
    ByteCursor cursor = ByteCursor::ForWriting(written);
    EXPECT_EQ(part.Write(cursor), AtomResult::Success);
    EXPECT_EQ(cursor.Remaining(), 0U);
    return written;
}

TEST(Atoms, AreWrittenBackAsTheyWereRead) {
    const Bytes frma = Atom("frma", {Text("in24")});
    // Forms that could be shortened must stay as they are: the 64-bit chunk offset 12 would fit in
    // 32 bits, and the version 1 edit list holds only small numbers. In QMRK the value behind the
    // single counted one is kept too, since all 100 slots are written back. The size table has a
    // common size of 512 and a count of 1000, with no list after it.
    const struct {
        Bytes (*rewrite)(const Bytes&);
        Bytes bytes;
    } cases[] = {
        {Rewritten<HandlerReferenceAtom>, Handler("vide", Text("\4Name"))},
        {Rewritten<HandlerReferenceAtom>, Handler("vide", Join({Text("Name"), {0}}))},
        {Rewritten<HandlerReferenceAtom>, Handler("vide", {})},
        {Rewritten<WaveAtom>, Atom("wave", {frma, Atom("mp4a", {Bytes(4)}), U32({8, 0})})},
        {Rewritten<ColorAtom>, Atom("colr", {Text("prof"), Bytes(40, 7)})},
        {Rewritten<KavriKeymarkTagAtom>, Atom("QMRK", {U32({1, 1000, 0x01020304}), Bytes(392)})},
        {Rewritten<KavriCameraSettingsAtom>, Atom("SETT", {{1, 2, 3, 4, 5}})},
        {Rewritten<AVCCAtom>, Atom("avcC", {{1, 2, 3}})},
        {Rewritten<KavriCameraIDAtom>, Atom("CAME")},
        {Rewritten<ChunkOffsetAtom>, FullAtom("co64", 0, {U32({1}), U64({12})})},
        {Rewritten<EditListAtom>, FullAtom("elst", 1, {U32({1}), U64({5, -1}), U32({0x10000})})},
        {Rewritten<SampleSizeAtom>, FullAtom("stsz", 0, {U32({512, 1000})})},
        {Rewritten<SoundMediaInformationAtom>, Atom("minf", {Atom("smhd", {Bytes(8)})})},
        {Rewritten<SoundSampleDescription>,
         SoundEntry("lpcm", 2, 3, 16, {Version2SoundFields(2, 24, true)})},
        {Rewritten<TextSampleDescription>, Atom("text", {Bytes(51, 1), Text("\4Sans")})},
        {Rewritten<TimeCodeMediaHandlerAtom>,
         Atom("tmcd", {Atom("tcmi", {Bytes(24, 2), Text("\2Ab")})})},
    };
    for (const auto& [rewrite, bytes] : cases) EXPECT_EQ(rewrite(bytes), bytes);
}

TEST(Atoms, AreWrittenBackInTheirOwnOrderWithoutWhatIsNotModelled) {
    const Bytes pasp = Atom("pasp", {U32({4, 3})});
    const Bytes nclc = Atom("colr", {Text("nclc"), U16({1, 1, 1})});
    const Bytes nclx = Atom("colr", {Text("nclx"), U16({1, 1, 1}), {0}});
    const Bytes avcC = Atom("avcC", {{1}});
    const auto video = [](std::initializer_list<Bytes> children) {
        return VideoEntry("avc1", 2, 2, children);
    };
    const auto text = [](std::string_view type, std::string_view value) {
        return Atom(type, {Text(value)});
    };
    // The rows show which information is given up. Long headers become short ones, and a negative
    // composition offset raises the version to 1. In udta the last FIRM wins but the first meta,
    // and reading ends at the zero size, so "lost" is dropped. QMRK is brought to exactly 100
    // slots: a count of 150 is cut to 100, and a short list is filled up with zeros. The timecode
    // name loses its two trailing zeros, so its count falls from 4 to 2. Of two edit lists the
    // first stays, even though it is empty.
    const struct {
        Bytes (*rewrite)(const Bytes&);
        Bytes read;
        Bytes written;
    } cases[] = {
        {Rewritten<UnparsedAtom>, LongAtom("abcd", {Text("data")}), text("abcd", "data")},
        {Rewritten<KavriKTLMAtom>, LongAtom("KTLM", {Text("data")}), text("KTLM", "data")},
        {Rewritten<FtypAtom>, Atom("ftyp", {Text("mp42"), U32({0})}),
         Atom("ftyp", {Text("mp42"), U32({0}), Text("qt  ")})},
        {Rewritten<SyncSampleAtom>, Table("stss", 1, {9, 1, 5}), Table("stss", 1, {1, 5, 9})},
        {Rewritten<CompositionOffsetsAtom>, Table("ctts", 2, {1, -1}),
         Table("ctts", 2, {1, -1}, 1)},
        {Rewritten<UserDataAtom>,
         Atom("udta", {text("meta", "1"), text("FIRM", "a"), text("meta", "2"), text("aaaa", "3"),
                       Atom("FIRM", {Text("b"), Bytes(2)}), U32({0, 0}), text("lost", "4")}),
         Atom("udta", {text("FIRM", "b"), text("aaaa", "3"), text("meta", "1")})},
        {Rewritten<VideoSampleDescription>, video({text("uuid", "1"), avcC, pasp, nclc, Bytes(2)}),
         video({nclc, pasp, avcC, text("uuid", "1")})},
        {Rewritten<VideoSampleDescription>, video({pasp, nclx}), video({nclx})},
        {Rewritten<KavriKeymarkTagAtom>, Atom("QMRK", {U32({150}), Bytes(600)}),
         Atom("QMRK", {U32({100}), Bytes(400)})},
        {Rewritten<KavriKeymarkTagAtom>, Atom("QMRK", {U32({1, 5})}),
         Atom("QMRK", {U32({1, 5}), Bytes(396)})},
        {Rewritten<TimeCodeSampleDescription>,
         Atom("tmcd", {Bytes(26), Atom("name", {U16({4, 9}), Text("A1"), Bytes(2)})}),
         Atom("tmcd", {Bytes(26), Atom("name", {U16({2, 9}), Text("A1")})})},
        {Rewritten<EditAtom>,
         Atom("edts", {text("junk", "1"), Table("elst", 3, {}), Table("elst", 3, {1, 2, 3})}),
         Atom("edts", {Table("elst", 3, {})})},
    };
    for (const auto& [rewrite, read, written] : cases) EXPECT_EQ(rewrite(read), written);
}

TEST(Atoms, LeaveTheCursorWhereItWasWhenTheyDoNotParse) {
    using enum AtomResult;
    // Some rows fail by a narrow margin. A size of 13 is stated where 12 bytes exist. The sync
    // samples name 5 twice, whereas mere disorder is accepted and sorted. QMRK counts two values
    // but holds one, and the 400 bytes behind it lie outside the atom, so they must not be taken
    // for the second. A zero size is ZeroSize for a plain atom but Malformed for UUIDAtom.
    const struct {
        Polymorphic<QuickTimeAtom> atom;
        Bytes bytes;
        AtomResult result;
    } cases[] = {
        {QuickTimeAtom(), U32({0, 5}), ZeroSize},
        {UnparsedAtom(), U32({0, 5}), ZeroSize},
        {UnparsedAtom(), U32({13, 5, 0}), Malformed},
        {EditAtom(), Atom("free"), Malformed},
        {ChunkOffsetAtom(), Atom("free"), WrongType},
        {DataReference(), FullAtom("urn ", 0, {}), WrongType},
        {SyncSampleAtom(), Table("stss", 1, {5, 1, 5}), Malformed},
        {KavriKeymarkTagAtom(), Join({Atom("QMRK", {U32({2, 1000})}), Bytes(400)}), Malformed},
        {VideoMediaInformationAtom(), Atom("minf"), Malformed},
        {BaseMediaInformationHeaderAtom(), Atom("gmhd", {Atom("text")}), Malformed},
        {SampleDescriptionAtom("sbtl"_cc), Table("stsd", 1, {}), Malformed},
        {SampleDescriptionAtom(kSoundMedia),
         FullAtom("stsd", 0, {U32({1}), SoundEntry("sowt", 3, 2, 16)}), Malformed},
        {TrackAtom(), Atom("trak"), Malformed},
        {MovieAtom(), Moov({Atom("trak")}), Malformed},
        {UUIDAtom(), U32({0, 5}), Malformed},
    };
    // Bound by value, because Parse changes the atom and the table is const.
    for (auto [atom, bytes, result] : cases) {
        ByteCursor cursor = ByteCursor::ForReading(bytes);
        EXPECT_EQ(atom->Parse(cursor), result) << testing::PrintToString(bytes);
        EXPECT_EQ(cursor.Position(), 0U);
    }
}

TEST(Atoms, LeaveTheCursorInsideAfterTwoKindsOfFailure) {
    const Bytes header = Atom("mvhd", {Bytes(100)});
    // The positions follow from the sizes: 8 for the moov header and 108 for mvhd make 116, and
    // the empty udta brings it to 124, the end of moov and not of the input. The uuid atom claims
    // 40 bytes where 24 exist, and the cursor stays behind its 8-byte header. A caller that wants
    // to try again after such a failure has to seek back itself.
    const struct {
        Polymorphic<QuickTimeAtom> atom;
        Bytes bytes;
        uint64_t position;
    } cases[] = {
        {MovieAtom(), Join({Atom("moov", {header, Atom("udta")}), Atom("free")}), 124},
        {MovieAtom(), Atom("moov", {header, U32({0, 0, 0})}), 116},
        {UUIDAtom(), Join({U32({40}), Text("uuid"), Bytes(16)}), 8},
    };
    for (auto [atom, bytes, position] : cases) {
        ByteCursor cursor = ByteCursor::ForReading(bytes);
        EXPECT_EQ(atom->Parse(cursor), AtomResult::Malformed);
        EXPECT_EQ(cursor.Position(), position);
    }
}

TEST(Atoms, SomeTakeOverWhateverTypeTheyFind) {
    // These atoms accept the type they find and store it, where ChunkOffsetAtom answers WrongType.
    // Whoever parses with them must therefore have chosen the class by type beforehand.
    const Polymorphic<QuickTimeAtom> atoms[] = {
        UUIDAtom(),   WaveAtom(), FormatAtom(),
        EndianAtom(), NameAtom(), SA3DAtom(),
        AVCCAtom(),   HVCCAtom(), GenericSoundCompressionAtom()};
    const Bytes bytes = Atom("abcd", {Bytes(4)});
    for (Polymorphic<QuickTimeAtom> atom : atoms) {
        ByteCursor cursor = ByteCursor::ForReading(bytes);
        EXPECT_EQ(atom->Parse(cursor), AtomResult::Success);
        EXPECT_EQ(atom->Type, "abcd"_cc);
    }
}

TEST(Atoms, StopWritingWhereTheRoomEnds) {
    using enum AtomResult;
    BaseMediaInformationHeaderAtom withTimecode;
    withTimecode.TimeCodeMediaHandler.emplace();
    // A failed write is not undone: what fitted stays in the buffer and the cursor stays behind
    // it. The free atom of 600 bytes gets 8 bytes of header and 512 of filling, and the remaining
    // 80 do not fit in 599. Lack of room can also come back as Malformed, depending on where in
    // the nested atoms it runs out, so callers cannot rely on NoRoom alone.
    const struct {
        Polymorphic<QuickTimeAtom> atom;
        size_t room, written;
        AtomResult result;
    } cases[] = {
        {FreeAtom(600), 599, 520, NoRoom},
        {withTimecode, 4, 4, NoRoom},
        {withTimecode, 16, 16, Malformed},
        {withTimecode, 48, 48, NoRoom},
        {TimeCodeMediaHandlerAtom(), 16, 16, Malformed},
        {BaseMediaInformationAtom(kTextMedia), 24, 24, NoRoom},
    };
    for (auto [atom, room, written, result] : cases) {
        Bytes bytes(room);
        ByteCursor cursor = ByteCursor::ForWriting(bytes);
        EXPECT_EQ(atom->Write(cursor), result) << room;
        EXPECT_EQ(cursor.Position(), written);
    }
}

TEST(Atoms, AreFoundAmongTheirSiblingsWithinALimit) {
    // The atoms start at 0, 20, 32 and 40. The first has a 16-byte header and 4 bytes of content,
    // and the third is a zero size.
    const Bytes bytes =
        Join({LongAtom("aaaa", {Bytes(4)}), FullAtom("elst", 1, {}), U32({0, 0}), Atom("cccc")});
    ByteCursor cursor = ByteCursor::ForReading(bytes);
    // The search ends at the zero size, having passed its 8 bytes, and so never sees the "cccc"
    // that follows.
    EXPECT_EQ(FindChildAtom(cursor, "cccc"_cc, bytes.size()), AtomResult::Missing);
    EXPECT_EQ(cursor.Position(), 40U);
    cursor.Seek(0);
    // The limit is a position that the next atom may not start at: "elst" begins at exactly 20.
    EXPECT_EQ(FindChildAtom(cursor, "elst"_cc, 20), AtomResult::Missing);
    ASSERT_EQ(FindChildAtom(cursor, "elst"_cc, bytes.size()), AtomResult::Success);
    // A successful search stops in front of the header, so that the atom can still read it.
    EXPECT_EQ(PeekAtomType(cursor), "elst"_cc);

    // A wrong type does not move the cursor, which lets the next call read the same header.
    EXPECT_EQ(QuickTimeAtom().ReadHeader(cursor, "stts"_cc), AtomResult::WrongType);
    EditListAtom edits;
    EXPECT_EQ(edits.ReadHeader(cursor, "elst"_cc), AtomResult::Success);
    EXPECT_EQ(edits.Position, 20U);
    EXPECT_EQ(edits.Version, 1);
    EXPECT_EQ(PeekAtomType(cursor), 0U);
}

TEST(Atoms, TakeTheLongHeaderPastFourGibibytes) {
    // The size asked for is the total with the header, on both sides of the point where the header
    // grows from 8 to 16 bytes.
    for (const uint64_t size : {uint64_t{9}, kMax32, kMax32 + 1, kMax32 + 100}) {
        EXPECT_EQ(FreeAtom(size).GetSize(), size);
    }
    Bytes header(16);
    ByteCursor cursor = ByteCursor::ForWriting(header);
    MdatAtomPrefix mdat;
    // A size that was never set is refused before anything is written, so the next write still
    // finds all 16 bytes free.
    EXPECT_EQ(mdat.Write(cursor), AtomResult::CountMismatch);
    // The content of 0xFFFFFFF8 bytes would fit in 32 bits by itself, but 8 more for a short
    // header make 0x100000000. The long header is needed, and with its 16 bytes the total is
    // 0x100000008.
    mdat.Size = MdatAtomPrefix::SizeFor(kMax32 - 7);
    EXPECT_EQ(mdat.Write(cursor), AtomResult::Success);
    EXPECT_EQ(header, Join({U32({1}), Text("mdat"), U64({0x100000008})}));
}

TEST(Atoms, UseVersionOneForLongTimes) {
    // 18000 samples of 333333 ticks make 5,999,994,000, which is more than 32 bits hold.
    const TrackAtom read = Parsed<TrackAtom>(Trak({
        .id = 7,
        .timeScale = 10'000'000,
        .duration = 5'999'994'000,
        .tables = Table("stts", 2, {18000, 333333}),
    }));
    EXPECT_EQ(read.Media.MediaHeader.TimeScale, 10'000'000U);
    EXPECT_EQ(read.Media.MediaHeader.Duration, 5'999'994'000U);
    EXPECT_EQ(read.SampleTable()->MediaDuration(), 5'999'994'000U);
    EXPECT_EQ(read.TrackHeader.TrackID, 7U);

    MovieAtom movie;
    movie.MovieHeader.Duration = kMax32 + 1;
    // The start 0x80000000 fits in 32 unsigned bits, but edit starts are signed, so it needs the
    // long form as well.
    ASSERT_EQ(movie.Tracks.emplace_back().SetEdit(kMax32 + 2, 0x80000000), AtomResult::Success);
    const MovieAtom back = Parsed<MovieAtom>(Serialize(movie));
    EXPECT_EQ(back.MovieHeader.Duration, kMax32 + 1);
    EXPECT_EQ(back.Tracks[0].TrackHeader.Duration, kMax32 + 2);
    EXPECT_THAT(back.Tracks[0].Edit->EditList->Entries(),
                ElementsAre(FieldsAre(kMax32 + 2, 0x80000000, 0x10000)));
    // Each header picks its version from its own times, and this one has no long time.
    EXPECT_EQ(back.Tracks[0].Media.MediaHeader.Version, 0);
}

TEST(MovieAtom, SettlesAfterOneRewriteAndCopiesDeeply) {
    // The first rewrite may change the order or the form of the input, so only the second is
    // compared.
    const Bytes first = Rewritten<MovieAtom>(CameraMoov());
    EXPECT_EQ(Rewritten<MovieAtom>(first), first);

    auto original = std::make_unique<MovieAtom>(Parsed<MovieAtom>(first));
    MovieAtom copy = *original;
    // If the copy shared sample descriptions with the original, it would now show this change, or
    // refer to freed memory after the reset.
    original->Tracks[0].SampleTable()->SampleDescriptions.Entries[0]->DataFormat = 0;
    original.reset();
    EXPECT_EQ(Serialize(copy), first);

    Bytes tooSmall(first.size() - 1);
    ByteCursor cursor = ByteCursor::ForWriting(tooSmall);
    EXPECT_EQ(copy.Write(cursor), AtomResult::NoRoom);
}

TEST(MovieAtom, KeepsItsUserDataWhenTheNextMovieHasNone) {
    // The camera movie is the object parsed into: its tracks are replaced by the new one, while
    // user data the new movie lacks stays.
    const MovieAtom movie = Parsed(Moov({Trak({})}), Parsed<MovieAtom>(CameraMoov()));
    EXPECT_EQ(movie.Tracks.size(), 1U);
    EXPECT_TRUE(movie.UserData);
}

TEST(TrackAtom, LosesNothingInACopy) {
    TrackAtom track = TrackAtom::Empty(1, kTimecodeMedia);
    TimeCodeSampleDescription timecode;
    // Values other than the default, here and in Reserved below, make a field that a copy forgets
    // show up in the bytes.
    timecode.Name.emplace("A1").Language = 9;
    track.SampleTable()->SampleDescriptions.Entries.emplace_back(timecode);
    // Refers into track and not into the copy, so the reset below empties only the source.
    auto& information = dynamic_cast<BaseMediaInformationAtom&>(*track.Media.MediaInformation);
    information.Header.TimeCodeMediaHandler.emplace().TimeCodeMediaInformation.Reserved = 7;

    TrackAtom copy = track;
    EXPECT_EQ(Serialize(copy), Serialize(track));
    information.SampleTable.reset();
    // Assignment has to remove the sample table that the copy still holds, not just copy over what
    // the source has.
    copy = track;
    EXPECT_EQ(Serialize(copy), Serialize(track));
}

TEST(SampleDescriptionAtom, MovesColourIndicesFromBehindAnEntryIntoIt) {
    const auto colour = [](std::string_view type, int index, const Bytes& rest = {}) {
        return Atom("colr", {Text(type), U16({index, index, index}), rest});
    };
    const auto list = [](const Bytes& inside, const Bytes& behind) {
        return FullAtom("stsd", 0, {U32({1}), VideoEntry("ODHD", 2, 2, {inside}), behind});
    };
    // Indices behind the entry are moved in only if it has none of its own: the 6 inside wins over
    // the 1 behind. Filler, junk and a colour atom that ends before its indices are dropped, and
    // the sizes of entry and list must follow.
    const std::pair<Bytes, Bytes> cases[] = {
        {list(Bytes(2), colour("nclc", 1, Bytes(2))), list(colour("nclc", 1), {})},
        {list(colour("nclc", 6), colour("nclc", 1)), list(colour("nclc", 6), {})},
        {list({}, Atom("junk", {Bytes(10)})), list({}, {})},
        {list({}, Atom("colr", {Text("nclc")})), list({}, {})},
    };
    for (const auto& [read, written] : cases) {
        SampleDescriptionAtom descriptions = Parsed(read, SampleDescriptionAtom(kVideoMedia));
        EXPECT_EQ(Serialize(descriptions), written);
    }
}

TEST(HandlerReferenceAtom, TellsACountedNameFromATerminatedOne) {
    // In both forms this name takes 76 bytes and starts with 75, which is also the number of bytes
    // after the first. They differ only in the last byte, a letter or a zero, so the count alone
    // cannot decide. For the empty name the two forms are the same single zero.
    const std::string long75(75, 'K');  // 'K' is 75
    for (const std::string& name : {std::string("Kavri"), long75, std::string()}) {
        const auto count = static_cast<uint8_t>(name.size());
        for (const Bytes& stored : {Join({{count}, Text(name)}), Join({Text(name), {0}})}) {
            EXPECT_EQ(Parsed<HandlerReferenceAtom>(Handler("vide", stored)).PlainName(), name);
        }
    }
}

}  // namespace
}  // namespace ZARN::Movie
