// What kind of media a track has, and where its samples are kept.
#pragma once

#include <string_view>

#include "movie/atoms/atom.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

/// A name that was read is written back as it was, in whichever form.
class HandlerReferenceAtom final : public QuickTimeAtomStandardToFlags {
public:
    enum class NameForm {
        Counted,     ///< QuickTime: a count byte, then at most 255 characters.
        Terminated,  ///< MPEG-4: the characters, then a zero byte.
    };

    explicit HandlerReferenceAtom(FourCC subtype = kVideoMedia)
        : QuickTimeAtomStandardToFlags("hdlr"_cc), ComponentSubtype(subtype) {}

    void SetComponentName(std::string_view name, NameForm form = NameForm::Counted);
    /// The name as it was set, or as it was read: then with its count byte, if it has one.
    std::string ComponentName() const;
    /// The name without a count byte.
    std::string PlainName() const;

    FourCC ComponentType = "mhlr"_cc;
    FourCC ComponentSubtype;  ///< In a media atom, the media kind.
    FourCC ComponentManufacturer = "appl"_cc;
    uint32_t ComponentFlags = 0;
    uint32_t ComponentFlagsMask = 0;

private:
    void Transfer(AtomStream& stream) override;
    bool LooksCounted() const;

    Bytes nameBytes = {0};
    bool countWasAdded = false;
};

enum class DataReferenceKind : uint32_t { Alias = 0, Resource = 1, Url = 2, Cios = 3 };

/// Its type is one of the four kinds; any other parses as `WrongType`.
class DataReference final : public QuickTimeAtomStandardToFlags {
public:
    /// The flag that says that the samples are in the movie's own file.
    static constexpr uint8_t kSelfContained = 1;

    DataReference() : QuickTimeAtomStandardToFlags("alis"_cc, kSelfContained) {}

    Bytes Data;

private:
    AtomResult Accept(const AtomHeader& header) const override;
    void Transfer(AtomStream& stream) override;
};

class DataReferenceAtom final : public QuickTimeAtomStandardToFlags {
public:
    DataReferenceAtom() : QuickTimeAtomStandardToFlags("dref"_cc) {}

    /// Adds a self-contained reference. `NotFound` for an unknown kind.
    AtomResult AddDataReference(DataReferenceKind kind, std::span<const uint8_t> data = {});
    uint32_t NumberOfEntries() const { return static_cast<uint32_t>(DataReferences.size()); }

    std::vector<DataReference> DataReferences;

private:
    void Transfer(AtomStream& stream) override;
};

class DataInformationAtom final : public ModelledAtom {
public:
    DataInformationAtom() : ModelledAtom("dinf"_cc) {}

    DataReferenceAtom DataReferenceList;

private:
    void Transfer(AtomStream& stream) override;
};

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
