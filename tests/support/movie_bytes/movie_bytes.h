// Movies as other writers make them, put together from bytes without the movie library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace ZARN::Testing {

Bytes Join(std::initializer_list<Bytes> parts);
Bytes Text(std::string_view text);

// Big-endian; a negative value is stored in two's complement.
Bytes U16(std::initializer_list<int64_t> values);
Bytes U32(const std::vector<int64_t>& values);
Bytes U64(std::initializer_list<int64_t> values);

/// A type of three characters is completed with a zero byte.
Bytes Atom(std::string_view type, std::initializer_list<Bytes> contents = {});
/// With the 16-byte header.
Bytes LongAtom(std::string_view type, std::initializer_list<Bytes> contents);
Bytes FullAtom(std::string_view type, int version, std::initializer_list<Bytes> contents);
/// A count and rows of `columns` 32-bit values.
Bytes Table(std::string_view type, size_t columns, const std::vector<int64_t>& values,
            int version = 0);
/// An `stsz` that lists every size.
Bytes SizeTable(const std::vector<int64_t>& sizes);

Bytes VideoEntry(std::string_view format, int width, int height,
                 std::initializer_list<Bytes> children = {});
/// At 48,000 Hz. `rest` holds the fields of versions 1 and 2, and the children.
Bytes SoundEntry(std::string_view format, int version, int channels, int bits,
                 std::initializer_list<Bytes> rest = {});
/// The fields that a version 2 entry adds, for integer samples at 96,000 Hz.
Bytes Version2SoundFields(int channels, int bits, bool bigEndian);
Bytes Handler(std::string_view subtype, const Bytes& name);

struct ForeignTrack {
    std::string kind = "vide";
    uint32_t id = 1;
    uint32_t timeScale = 30;
    uint64_t duration = 0;  ///< Also given as the track's. Beyond 32 bits it makes version 1.
    Bytes handlerName = Text(std::string_view("Handler\0", 8));
    Bytes entry = VideoEntry("avc1", 64, 48, {Atom("avcC", {{1, 2, 3}})});
    Bytes tables;    ///< The children of `stbl` behind `stsd`.
    Bytes children;  ///< Those of `trak` between `tkhd` and `mdia`.
    Bytes reference = Atom("url ", {U32({1})});
};

Bytes Trak(const ForeignTrack& track);
/// With a movie header of time scale 600.
Bytes Moov(std::initializer_list<Bytes> children);
/// 20 bytes.
Bytes Ftyp();

/// Where the `n`-th atom of a type begins, going by its four characters alone.
size_t OffsetOf(const Bytes& bytes, std::string_view type, int n = 0);
/// `bytes` with `patch` laid over them.
Bytes Patched(Bytes bytes, size_t offset, const Bytes& patch);

}  // namespace ZARN::Testing
