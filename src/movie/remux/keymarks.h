// A recording's highlight tags stand in two places of its user data. These operations keep the tags
// from `start` to `end` seconds, both included, and count their times from `start`.
#pragma once

#include "movie/atoms/user_data.h"

namespace ZARN::Movie {

void CutKeymarkTags(UserDataAtom& userData, double start, double end);

/// Leaves the tags ascending and without repeats.
void CutQmrkTags(KavriKeymarkTagAtom& tags, double start, double end);

/// Cuts the first list of highlights in the telemetry. The entries behind it move up, the
/// containers around it shrink, and zeros at the end keep the payload's size.
void TrimKtlmHighlights(KavriKTLMAtom& telemetry, double start, double end);

}  // namespace ZARN::Movie
