/*
 * Prints or dumps an atom or a sample description. The public methods wrap their destination in a
 * TextSink and hand the object to RenderAny, which for atoms tries the families in turn, so both
 * destinations share one path.
 */
#include "movie/dump/rendering.h"

namespace ZARN::Movie {
namespace {

void RenderTo(std::string* out, uint32_t depth, const auto& object) {
    // Page keeps a reference to the sink, so the sink must outlive it.
    const TextSink sink(out);
    RenderAny(Page(sink, depth), object);
}

}  // namespace

void QuickTimeAtom::Print(uint32_t depth) const {
    RenderTo(nullptr, depth, *this);
}

void QuickTimeAtom::Dump(std::string* out, uint32_t depth) const {
    // To TextSink a null string means standard output, so null has to stop here.
    if (out) RenderTo(out, depth, *this);
}

void SampleDescriptionOD::Print(uint32_t depth) const {
    RenderTo(nullptr, depth, *this);
}

void SampleDescriptionOD::Dump(std::string* out, uint32_t depth) const {
    if (out) RenderTo(out, depth, *this);
}

void RenderAny(const Page& page, const QuickTimeAtom& atom) {
    for (const auto family : {RenderStructureAtom, RenderMediaInformationAtom, RenderTableAtom,
                              RenderDescriptionChild, RenderUserDataAtom}) {
        if (family(page, atom)) return;
    }
    // No family knew the class: the header is written alone, without banners.
    RenderHeader(page, atom);
}

void RenderHeader(const Page& page, const QuickTimeAtom& atom) {
    page.Line("Size: ", Unsigned(atom.Size));
    page.Line("Type: ", Code(atom.Type));
    // Unlike typeid, these casts also match derived classes.
    if (const auto* full = dynamic_cast<const QuickTimeAtomStandardToFlags*>(&atom)) {
        page.Line("Version: ", Int(full->Version));
        page.Line("Flags: ", Joined(full->Flags, " ", Hex));
    }
    if (const auto* timed = dynamic_cast<const QuickTimeAtomStandardToModificationTime*>(&atom)) {
        page.Line("Creation Time: ", Unsigned(timed->CreationTime));
        page.Line("Modification Time: ", Unsigned(timed->ModificationTime));
    }
}

}  // namespace ZARN::Movie
