// Every class has one `Render`, which serves both sinks. The labels are fixed, misspellings and odd
// depths included: people compare these texts with older ones.
#pragma once

#include <optional>
#include <typeinfo>

#include "movie/atoms/atom.h"
#include "movie/atoms/sample_description.h"
#include "movie/dump/text_sink.h"
#include "movie/dump/values.h"

namespace ZARN::Movie {

// Renders an object of any class, as its own.
void RenderAny(const Page& page, const QuickTimeAtom& atom);
void RenderAny(const Page& page, const SampleDescriptionOD& description);

// The families of atoms. Each renders an atom of its own classes, and says whether it was one.
bool RenderStructureAtom(const Page& page, const QuickTimeAtom& atom);
bool RenderMediaInformationAtom(const Page& page, const QuickTimeAtom& atom);
bool RenderTableAtom(const Page& page, const QuickTimeAtom& atom);
bool RenderDescriptionChild(const Page& page, const QuickTimeAtom& atom);
bool RenderUserDataAtom(const Page& page, const QuickTimeAtom& atom);

/// Calls `render` with the object as its own class, if that is one of `Classes`.
template <typename... Classes, typename Base, typename Render>
bool RenderAsOneOf(const Base& object, Render render) {
    return ((typeid(object) == typeid(Classes) &&
             (render(static_cast<const Classes&>(object)), true)) ||
            ...);
}

/// The size and the type, and the version, flags and times of the atoms that have them.
void RenderHeader(const Page& page, const QuickTimeAtom& atom);

/// The usual form: banners around the header and what `contents` puts on the same page.
template <typename Contents>
void AtomBlock(const Page& page, std::string_view name, const QuickTimeAtom& atom,
               Contents contents) {
    page.Block(name, [&](const Page& inside) {
        RenderHeader(inside, atom);
        contents(inside);
    });
}

// Children: an atom, one that may be absent, a list, or a container's unparsed ones.

inline void RenderChild(const Page& page, const QuickTimeAtom& child) {
    RenderAny(page, child);
}

template <typename Atom>
void RenderChild(const Page& page, const std::optional<Atom>& child) {
    if (child) RenderAny(page, *child);
}

template <typename Base>
void RenderChild(const Page& page, const Polymorphic<Base>& child) {
    if (child) RenderAny(page, *child);
}

template <typename Child>
void RenderChild(const Page& page, const std::vector<Child>& children) {
    for (const Child& child : children) RenderChild(page, child);
}

inline void RenderChild(const Page& page, const UnparsedAtoms& children) {
    for (const auto& [type, child] : children) RenderAny(page, child);
}

template <typename... Children>
void RenderChildren(const Page& page, const Children&... children) {
    (RenderChild(page, children), ...);
}

/// An atom with nothing to show but its children.
template <typename... Children>
void ContainerBlock(const Page& page, std::string_view name, const QuickTimeAtom& atom,
                    const Children&... children) {
    AtomBlock(page, name, atom, [&](const Page& inside) { RenderChildren(inside, children...); });
}

/// The entries in a row of raw bytes.
constexpr uint64_t kBytesInRow = 25;

}  // namespace ZARN::Movie
