// The row tables of the multiband compressors' band pages and of the old
// multiband compressor, in builder order.
#pragma once

#include "pages/PageRows.h"

namespace velorin {

// Multiband Compressor 1: speeds, levels, behavior and burst protection;
// attack and release; dynamic speeds.
RowTable multiband1SpeedsRows();
RowTable multiband1AttackReleaseRows();
RowTable multiband1DynamicRows();
// The old multiband compressor and its bands.
RowTable oldMultibandRows();
// Multiband Compressor 2: attack and release; dynamic speeds.
RowTable multiband2AttackReleaseRows();
RowTable multiband2DynamicRows();

}  // namespace velorin
