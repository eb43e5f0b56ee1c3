// Which of Multiband Compressor 1's per-band record rows are shown: the
// sudden-drop protection rows and the band coupling matrix, whose rules the
// record template of both multiband compressors takes by address.
#pragma once

#include <cstdint>

#include "pages/PageRows.h"

namespace velorin::multiband1_rules {

// The sudden-drop switch: with the adaptive type, or while the band's
// release speed limit, dynamic speed change and relative slowdown are in
// effect (whether the compressor is on or not).
bool dropSwitchShown(const RowContext& c);
// The sudden-drop values: the band's switch shown and on.
bool dropValueShown(const RowContext& c);
// A coupling row's automatic switch: the compressor on, the row's band in
// use; its normalize switch also needs the automatic switch off.
bool couplingAutoShown(const RowContext& c);
bool couplingNormalizeShown(const RowContext& c);
// A coupling cell: row and column bands in use, the row not automatic.
bool couplingCellShown(const RowContext& c, int32_t column);

// A band's progressive ratio switched away from what the last settings
// text gave it marks the band's progressive ratio as updated.
void markProgressiveUpdated(const RowContext& c);

// The row's own build step, again in a walk: display factors that follow
// other rows, the detection list of the type, a gate raised to its freeze,
// the speed sliders marked after a speed change.
void rowBuildStep(const RowContext& c);

}  // namespace velorin::multiband1_rules
