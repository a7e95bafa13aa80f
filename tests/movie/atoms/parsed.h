/*
 * Turns test bytes into parsed atoms, checking that parsing succeeds and uses up the input.
 */
#pragma once

#include <gtest/gtest.h>

#include "movie/atoms/movie_atom.h"
#include "support/movie_bytes/movie_bytes.h"

namespace ZARN::Movie {

// A failed check is recorded without stopping the test, so the part returned may be incomplete.
template <typename Part>
Part Parsed(const Bytes& bytes, Part part = Part()) {
    ByteCursor cursor = ByteCursor::ForReading(bytes);
    EXPECT_EQ(part.Parse(cursor), AtomResult::Success);
    EXPECT_EQ(cursor.Remaining(), 0U);
    return part;
}

/// The media information of a foreign track.
inline Polymorphic<MediaInformationAtom> MediaOf(const Testing::ForeignTrack& track) {
    return Parsed<TrackAtom>(Testing::Trak(track)).Media.MediaInformation;
}

}  // namespace ZARN::Movie
