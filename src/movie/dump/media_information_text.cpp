/*
 * Writes the media information atoms, their headers and the data references as text.
 * RenderMediaInformationAtom picks a Render overload by exact class; atoms with fields write them
 * through AtomBlock, and containers send their children back through RenderAny, so a child may
 * belong to another family. The video, sound and base kinds share MediaBlock and differ only in
 * their name and header.
 */
#include "movie/atoms/media_information.h"
#include "movie/dump/rendering.h"

namespace ZARN::Movie {
namespace {

// Writes the header alone, without children. It serves plain MediaInformationAtom objects and,
// through MediaBlock, the base part of the derived ones.
void Render(const Page& page, const MediaInformationAtom& atom) {
    page.Block("MediaInformationAtom", [&](const Page& inside) { RenderHeader(inside, atom); });
}

void MediaBlock(const Page& outer, std::string_view name, const MediaInformationAtom& atom,
                const QuickTimeAtom& header) {
    outer.Block(name, [&](const Page& page) {
        // The overload is chosen by static type, so this is the base Render even when the object
        // is a VideoMediaInformationAtom. With `outer` at depth 3, the base banners stand at depth
        // 4, Size at 5, and the banners of the children at 4 again.
        Render(page, atom);
        RenderChildren(page, header, atom.HandlerReference, atom.DataInformation, atom.SampleTable);
    });
}

void Render(const Page& page, const VideoMediaInformationAtom& atom) {
    MediaBlock(page, "VideoMediaInformationAtom", atom, atom.Header);
}

void Render(const Page& page, const SoundMediaInformationAtom& atom) {
    MediaBlock(page, "SoundMediaInformationAtom", atom, atom.Header);
}

void Render(const Page& page, const BaseMediaInformationAtom& atom) {
    MediaBlock(page, "BaseMediaInformationAtom", atom, atom.Header);
}

void Render(const Page& outer, const VideoMediaInformationHeaderAtom& atom) {
    AtomBlock(outer, "VideoMediaInformationHeaderAtom", atom, [&](const Page& page) {
        page.Line("GraphicsMode: ", Int(atom.GraphicsMode));
        page.Line("OpColor: ", Ints(atom.OpColor));
    });
}

void Render(const Page& outer, const SoundMediaInformationHeaderAtom& atom) {
    AtomBlock(outer, "SoundMediaInformationHeaderAtom", atom, [&](const Page& page) {
        // The cast shows the 16 bits as an unsigned number, so -1 prints as 65535.
        page.Line("Balance: ", Int(static_cast<uint16_t>(atom.Balance)));
        page.Line("Reserved: ", Int(atom.Reserved));
    });
}

void Render(const Page& page, const BaseMediaInformationHeaderAtom& atom) {
    ContainerBlock(page, "BaseMediaInformationHeaderAtom", atom, atom.BaseMediaInfo,
                   atom.TimeCodeMediaHandler);
}

void Render(const Page& outer, const BaseMediaInfoAtom& atom) {
    AtomBlock(outer, "BaseMediaInfoAtom", atom, [&](const Page& page) {
        page.Line("GraphicsMode: ", Int(atom.GraphicsMode));
        page.Line("OpColor: ", Ints(atom.OpColor));
        page.Line("Balance: ", Int(static_cast<uint16_t>(atom.Balance)));
        page.Line("Reserved: ", Int(atom.Reserved));
    });
}

void Render(const Page& page, const TimeCodeMediaHandlerAtom& atom) {
    ContainerBlock(page, "TimeCodeMediaHandlerAtom", atom, atom.TimeCodeMediaInformation);
}

void Render(const Page& outer, const TimeCodeMediaInformationAtom& atom) {
    AtomBlock(outer, "TimeCodeMediaInformationAtom", atom, [&](const Page& page) {
        page.Line("TextFont: ", Int(atom.TextFont));
        page.Line("TextFace: ", Int(atom.TextFace));
        page.Line("TextSize: ", Int(atom.TextSize));
        page.Line("TextColor: ", Ints(atom.TextColor));
        page.Line("BackgroundColor: ", Ints(atom.BackgroundColor));
        // Leaves only the lambda, so the End banner still follows. front() below needs at least
        // one character.
        if (atom.FontName.empty()) return;
        // The first byte is the length of the name: 5 followed by "Arial" gives "Arial". Without
        // the cast, a length above 127 could turn negative and then into a huge count. substr cuts
        // a length that runs past the end down to what is there.
        page.Line("Name: ", atom.FontName.substr(1, static_cast<uint8_t>(atom.FontName.front())));
    });
}

void Render(const Page& page, const DataInformationAtom& atom) {
    ContainerBlock(page, "DataInformationAtom", atom, atom.DataReferenceList);
}

void Render(const Page& outer, const DataReferenceAtom& atom) {
    AtomBlock(outer, "DataReferenceAtom", atom, [&](const Page& page) {
        page.Line("NumberOfEntries: ", Int(atom.NumberOfEntries()));
        page.Line("DataReferences: ");
        // Deeper puts the banners of the references one level below the title line.
        RenderChild(page.Deeper(), atom.DataReferences);
    });
}

void Render(const Page& outer, const DataReference& atom) {
    AtomBlock(outer, "DataReference", atom, [&](const Page& page) {
        constexpr uint64_t kCharactersInRow = 50;
        constexpr size_t kLongestInString = 1024;
        // A string gets at most 1024 characters, while standard output gets the text of all of
        // Data. 120 characters make rows of 50, 50 and 20.
        const std::string text =
            page.IsString() ? TextOf(atom.Data).substr(0, kLongestInString) : Characters(atom.Data);
        page.Line("Data: ");
        page.Rows(text.size(), kCharactersInRow, [&](uint64_t i) { return text.substr(i, 1); });
    });
}

}  // namespace

bool RenderMediaInformationAtom(const Page& page, const QuickTimeAtom& atom) {
    // Matching is by exact class, so MediaInformationAtom can stand before the classes derived
    // from it without taking their objects.
    return RenderAsOneOf<MediaInformationAtom, VideoMediaInformationAtom, SoundMediaInformationAtom,
                         BaseMediaInformationAtom, VideoMediaInformationHeaderAtom,
                         SoundMediaInformationHeaderAtom, BaseMediaInformationHeaderAtom,
                         BaseMediaInfoAtom, TimeCodeMediaHandlerAtom, TimeCodeMediaInformationAtom,
                         DataInformationAtom, DataReferenceAtom, DataReference>(
        atom, [&](const auto& own) { Render(page, own); });
}

}  // namespace ZARN::Movie
