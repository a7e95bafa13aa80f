/*
 * Transfers the atoms that name a track's handler and say where its data is. The handler's name is
 * held as raw bytes, with its count or final zero, and becomes text only on request, so reading
 * and writing need not know its form. Data references are the counted children of a list that the
 * data information atom contains.
 */
#include "movie/atoms/references.h"

#include <algorithm>

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {
namespace {

constexpr size_t kLongestCountedName = 255;

/// In the order of `DataReferenceKind`.
constexpr std::array kReferenceTypes = {"alis"_cc, "rsrc"_cc, "url "_cc, "cios"_cc};

}  // namespace

void HandlerReferenceAtom::Transfer(AtomStream& stream) {
    stream.Fields(ComponentType, ComponentSubtype, ComponentManufacturer, ComponentFlags,
                  ComponentFlagsMask);
    stream.Rest(nameBytes);
    if (stream.Reading()) countWasAdded = false;
}

void HandlerReferenceAtom::SetComponentName(std::string_view name, NameForm form) {
    countWasAdded = form == NameForm::Counted;
    // The count has to fit into one byte, so a name of 300 characters keeps its first 255.
    if (countWasAdded) name = name.substr(0, kLongestCountedName);
    nameBytes.assign(name.begin(), name.end());
    if (countWasAdded) {
        nameBytes.insert(nameBytes.begin(), static_cast<uint8_t>(name.size()));
    } else {
        nameBytes.push_back(0);
    }
}

std::string HandlerReferenceAtom::ComponentName() const {
    return TextOf(std::span(nameBytes).subspan(countWasAdded ? 1 : 0));
}

/// Nothing in the atom names the form. No name begins with a control character, and a terminated
/// one ends in a zero.
bool HandlerReferenceAtom::LooksCounted() const {
    // The count must leave room for itself, or `PlainName` would reach past the end. The bytes 5
    // and `Video` fill the atom exactly, so they are counted; `Video` and a zero begin with 86,
    // more than their 6 bytes. A count below 32 is accepted even with other bytes behind the name.
    if (nameBytes.empty() || nameBytes.front() >= nameBytes.size()) return false;
    const bool fillsAtom = nameBytes.front() == nameBytes.size() - 1 && nameBytes.back() != 0;
    return fillsAtom || nameBytes.front() < ' ';
}

std::string HandlerReferenceAtom::PlainName() const {
    return TextOf(LooksCounted() ? std::span(nameBytes).subspan(1, nameBytes.front()) : nameBytes);
}

AtomResult DataReference::Accept(const AtomHeader& header) const {
    if (header.HasZeroSize()) return AtomResult::Malformed;
    const bool known = std::ranges::count(kReferenceTypes, header.type) > 0;
    return known ? AtomResult::Success : AtomResult::WrongType;
}

void DataReference::Transfer(AtomStream& stream) {
    stream.Rest(Data);
}

AtomResult DataReferenceAtom::AddDataReference(DataReferenceKind kind,
                                               std::span<const uint8_t> data) {
    const auto index = static_cast<size_t>(kind);
    // Checked before the list grows, so an unknown kind adds nothing.
    if (index >= kReferenceTypes.size()) return AtomResult::NotFound;
    DataReference& reference = DataReferences.emplace_back();
    reference.Type = kReferenceTypes[index];
    reference.Data.assign(data.begin(), data.end());
    return AtomResult::Success;
}

void DataReferenceAtom::Transfer(AtomStream& stream) {
    stream.CountedChildren(
        DataReferences, [] { return DataReference(); },
        [&](DataReference& reference) { stream.Next(reference); });
}

void DataInformationAtom::Transfer(AtomStream& stream) {
    stream.Next(DataReferenceList);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
