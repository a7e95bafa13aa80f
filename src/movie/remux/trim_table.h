#pragma once

#include "movie/remux/trim.h"

namespace ZARN::Movie {

/// Prints on standard output what was asked for and what each track gives. Times are in seconds.
void PrintTrimTable(double sourceDuration, const TrimRequest& request, double duration,
                    const SourceTracks& tracks);

}  // namespace ZARN::Movie
