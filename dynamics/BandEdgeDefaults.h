// Factory lower band edges of the band-splitting modules, by module and band
// count. The settings blocks start from them and the parameter tree takes its
// band defaults from the same rows (model/BandDefaults.h).
#pragma once

namespace velorin {

// Band modules: 0 Multiband compressor 1, 1 (none), 2 Multiband compressor 2,
// 3 Natural Dynamics, 4 Auto EQ, 5 Bass EQ; any other number takes the common
// rows. Bands: 1 to 9.
constexpr int kBandEdgeModules = 6;
constexpr int kBandEdgeMaxBands = 9;

// The lower edges (Hz) of bands 0 .. n-1 for a module with n bands, first n
// entries valid; module rows replace some common rows. Null outside 1..9.
const float* factoryLowerEdges(int module, int bandCount);

}  // namespace velorin
