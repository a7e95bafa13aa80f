/*
 * Writes the upper structure of a movie as text: movie, tracks, edits, track references, media and
 * handlers, and also free space, UUIDs and atoms kept as raw bytes. RenderStructureAtom selects
 * the Render overload for the exact class. Containers print their header and pass their children
 * to RenderAny, which may lead to another family, as with the media information below MediaAtom.
 * Nothing is kept between calls; depth and destination travel in the Page.
 */
#include "movie/atoms/movie_atom.h"
#include "movie/dump/rendering.h"

namespace ZARN::Movie {
namespace {

void Render(const Page& page, const MovieAtom& atom) {
    // The text follows the order of these arguments, with OtherAtoms last.
    ContainerBlock(page, "MovieAtom", atom, atom.MovieHeader, atom.Tracks, atom.UserData,
                   atom.OtherAtoms);
}

void Render(const Page& outer, const MovieHeaderAtom& atom) {
    AtomBlock(outer, "MovieHeaderAtom", atom, [&](const Page& page) {
        page.Line("TimeScale: ", Int(atom.TimeScale));
        page.Line("Duration: ", Duration(atom.Duration));
        page.Line("PreferredRate: ", Signed16_16(atom.PreferredRate));
        // A fixed-point number with 8 fraction bits. The cast makes the top bit the sign: 0x0100
        // stands for 1, and 0xFF00, read as -256, for -1.
        page.Line("PreferredVolume: ", FixedPoint(static_cast<int16_t>(atom.PreferredVolume), 8));
        page.Line("Reserved: ", Ints(atom.Reserved));
        page.Line("Matrix: ", Matrix(atom.Matrix));
        page.Line("PreviewTime: ", Int(atom.PreviewTime));
        page.Line("PreviewDuration: ", Int(atom.PreviewDuration));
        page.Line("PosterTime: ", Int(atom.PosterTime));
        page.Line("SelectionTime: ", Int(atom.SelectionTime));
        page.Line("SelectionDuration: ", Int(atom.SelectionDuration));
        page.Line("CurrentTime: ", Int(atom.CurrentTime));
        page.Line("NextTrackNumber: ", Int(atom.NextTrackNumber));
    });
}

void Render(const Page& page, const TrackAtom& atom) {
    ContainerBlock(page, "TrackAtom", atom, atom.TrackHeader, atom.Media, atom.Edit,
                   atom.TrackReference, atom.UUID);
}

void Render(const Page& outer, const TrackHeaderAtom& atom) {
    AtomBlock(outer, "TrackHeaderAtom", atom, [&](const Page& page) {
        page.Line("TrackID: ", Int(atom.TrackID));
        page.Line("Reserved1: ", Int(atom.Reserved1));
        page.Line("Duration: ", Duration(atom.Duration));
        page.Line("Reserved2: ", Unsigned(atom.Reserved2));
        page.Line("Layer: ", Int(atom.Layer));
        page.Line("AlternateGroup: ", Int(atom.AlternateGroup));
        // Written as the stored integer, unlike PreferredVolume in the movie header, so 0x0100
        // reads 256.
        page.Line("Volume: ", Int(atom.Volume));
        page.Line("Reserved3: ", Int(atom.Reserved3));
        page.Line("Matrix: ", Matrix(atom.Matrix));
        page.Line("Width: ", Signed16_16(atom.Width));
        page.Line("Height: ", Signed16_16(atom.Height));
    });
}

void Render(const Page& page, const EditAtom& atom) {
    ContainerBlock(page, "EditAtom", atom, atom.EditList);
}

void Render(const Page& outer, const EditListAtom& atom) {
    AtomBlock(outer, "EditListAtom", atom, [&](const Page& page) {
        constexpr uint64_t kEditsInRow = 3;
        page.Line("NumberOfEntries In Edit List Table: ", Int(atom.NumberOfEntries()));
        page.Line("Edit List Table: (TrackDuration, MediaTime, MediaRate) ");
        // Seven edits make rows of 3, 3 and 1. The two spaces that end an entry separate it from
        // the next one in its row.
        page.Rows(atom.NumberOfEntries(), kEditsInRow, [&](uint64_t i) {
            const EditListTableEntry& edit = atom.Entries()[i];
            return Duration(edit.TrackDuration) + ", " + std::to_string(edit.MediaTime) + ", " +
                   FixedPoint(edit.MediaRate, 16) + "  ";
        });
    });
}

void Render(const Page& page, const TrackReferenceAtom& atom) {
    ContainerBlock(page, "TrackReferenceAtom", atom, atom.TrackReferenceTypes);
}

void Render(const Page& outer, const TrackReferenceTypeAtom& atom) {
    AtomBlock(outer, "TrackReferenceTypeAtom", atom, [&](const Page& page) {
        // One line for each track; an empty list leaves only the header between the banners.
        for (const uint32_t id : atom.TrackIDs) page.Line("TrackID: ", Int(id));
    });
}

void Render(const Page& page, const MediaAtom& atom) {
    ContainerBlock(page, "MediaAtom", atom, atom.MediaHeader, atom.HandlerReference,
                   atom.MediaInformation);
}

void Render(const Page& outer, const MediaHeaderAtom& atom) {
    AtomBlock(outer, "MediaHeaderAtom", atom, [&](const Page& page) {
        page.Line("TimeScale: ", Int(atom.TimeScale));
        page.Line("Duration: ", Duration(atom.Duration));
        page.Line("Language: ", Int(atom.Language));
        page.Line("Quality: ", Int(atom.Quality));
    });
}

void Render(const Page& outer, const HandlerReferenceAtom& atom) {
    AtomBlock(outer, "HandlerReferenceAtom", atom, [&](const Page& page) {
        page.Line("ComponentType: ", Code(atom.ComponentType));
        page.Line("ComponentSubype: ", Code(atom.ComponentSubtype));
        page.Line("ComponentManufacturer: ", Code(atom.ComponentManufacturer));
        page.Line("ComponentFlags: ", Int(atom.ComponentFlags));
        page.Line("ComponentFlagsMask: ", Int(atom.ComponentFlagsMask));
        page.Line("ComponentName: ", atom.ComponentName());
    });
}

void Render(const Page& outer, const FreeAtom& atom) {
    AtomBlock(outer, "FreeAtom", atom, [&](const Page& page) {
        page.Line("Free Payload Size: ", Unsigned(atom.PayloadSize));
        // Shows the extent of the payload, not its bytes: 60 bytes give rows of 25, 25 and 10
        // spaces.
        page.Rows(atom.PayloadSize, kBytesInRow, [](uint64_t) { return " "; });
    });
}

void Render(const Page& outer, const UnparsedAtom& atom) {
    AtomBlock(outer, "UnparsedAtom", atom, [&](const Page& page) {
        page.Line("DataSize: ", Unsigned(atom.Data.size()));
        page.Line("Data: ");
        // A "meta" atom gets a single row as wide as its data, so only its own newlines break the
        // text; other types also break after 25 entries. Empty data makes the width 0, but it is
        // not used as a divisor then, because Rows does not enter its loop when the count is 0.
        const uint64_t width = atom.Type == "meta"_cc ? atom.Data.size() : kBytesInRow;
        page.Rows(atom.Data.size(), width, [&](uint64_t i) {
            // A newline becomes a line end plus the indent of the rows, so in a "meta" atom the
            // bytes a, newline, b show b right below a. The newline still counts as one entry of
            // its row.
            return atom.Data[i] == '\n' ? page.RowBreak() : Characters({&atom.Data[i], 1});
        });
    });
}

void Render(const Page& page, const UUIDAtom& atom) {
    page.Block("UUIDAtom", [&](const Page&) {
        // The lambda ignores the page it is given: the header stands level with the banners, and
        // the UUID line goes to depth 0 however deep the atom is. The label depends on the sink,
        // with the space in "UUID Str" only on standard output.
        RenderHeader(page, atom);
        page.AtMargin().Line(page.IsString() ? "UUIDStr = " : "UUID Str = ", atom.UUIDStr);
    });
}

}  // namespace

// Returns false and writes nothing for a class outside the list, so RenderAny can go on to the
// next family.
bool RenderStructureAtom(const Page& page, const QuickTimeAtom& atom) {
    return RenderAsOneOf<MovieAtom, MovieHeaderAtom, TrackAtom, TrackHeaderAtom, EditAtom,
                         EditListAtom, TrackReferenceAtom, TrackReferenceTypeAtom, MediaAtom,
                         MediaHeaderAtom, HandlerReferenceAtom, FreeAtom, UnparsedAtom, UUIDAtom>(
        atom, [&](const auto& own) { Render(page, own); });
}

}  // namespace ZARN::Movie
