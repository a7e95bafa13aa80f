/*
 * Lists the payload of each media header in file order, one list for reading, writing and
 * measuring.
 */
#include "movie/atoms/media_headers.h"

#include "movie/atoms/atom_stream.h"

namespace ZARN::Movie {
inline namespace OndalineQuickTime64Atom {

void VideoMediaInformationHeaderAtom::Transfer(AtomStream& stream) {
    stream.Fields(GraphicsMode, OpColor);
}

void SoundMediaInformationHeaderAtom::Transfer(AtomStream& stream) {
    stream.Fields(Balance, Reserved);
}

void BaseMediaInfoAtom::Transfer(AtomStream& stream) {
    stream.Fields(GraphicsMode, OpColor, Balance, Reserved);
}

void TimeCodeMediaInformationAtom::Transfer(AtomStream& stream) {
    stream.Fields(TextFont, TextFace, TextSize, Reserved, TextColor, BackgroundColor);
    if (!stream.Reading()) return stream.RestAsText(FontName);

    // Reading keeps zero bytes that writing drops: a name stored as "\7Courier\0" is held as 9
    // characters and written as 8.
    Bytes name;
    stream.Rest(name);
    FontName.assign(name.begin(), name.end());
}

void TimeCodeMediaHandlerAtom::Transfer(AtomStream& stream) {
    stream.Leading(TimeCodeMediaInformation);
}

void BaseMediaInformationHeaderAtom::Transfer(AtomStream& stream) {
    // This moves the cursor past the first child, so it must precede the search by type, which
    // does not.
    stream.Leading(BaseMediaInfo);
    stream.First(TimeCodeMediaHandler);
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
