// Per-sample weight tables of one overlap-add frame geometry: the analysis
// and synthesis windows, their ratio, floored reciprocals, crossfaded edge
// versions and the normalisation of the frame's tail by the frames that
// overlap it. A full set (AnalysisTables) serves the processing-rate frame;
// compact sets (CompactAnalysisTables) hold the four tables the other
// geometries need. Tables are rebuilt only when the geometry, the FFT order
// or the caller's flag changed; the rebuild borrows big buffers 0, 1 and 2 of the
// scratch pool named by the geometry record.
#pragma once

#include <cstdint>

namespace velorin {

struct ScratchPool;
struct AnalysisTables;
struct CompactAnalysisTables;

// One frame geometry. A spec points to at most one table set.
struct AnalysisTableSpec {
    int32_t frameLength = -1;
    int32_t overlap = -1;       // also the fade length of the windows
    int32_t tailOverlap = -1;   // length of the tail covered by the tail tables
    float overlapRatio = 0.0f;  // for the table users
    int32_t fftOrder = -1;      // selects the constants
    float sampleRate = -1.0f;   // for the table users
    bool overlapsHalf = false;  // frameLength / 2 < overlap
    AnalysisTables* tables = nullptr;
    CompactAnalysisTables* compactTables = nullptr;
    ScratchPool* scratchPool = nullptr;
    int32_t hop = 0;  // frameLength - overlap

    // hop and overlapsHalf from the geometry, then the full set's rebuild
    // with the flag when the record points to a full set.
    void refresh(uint8_t flag);
};

// The block record a lane hands its modules: frame length, overlap, FFT
// order, sample rate, analysis tables, scratch pool and hop of the block.
using BlockInfo = AnalysisTableSpec;

// Cached inputs of the last rebuild (-1 before the first).
struct AnalysisTableKeys {
    int32_t frameLength = -1;
    int32_t overlap = -1;
    int32_t tailOverlap = -1;
    int32_t fftOrder = -1;
    uint8_t flag = 0;
};

struct AnalysisTables {
    static constexpr int32_t kMaxCrossfade = 64;

    float* block = nullptr;  // one aligned block holding every table
    // Two equal floats per position.
    float* reciprocalPairs = nullptr;
    float* floorPairs = nullptr;
    float* windowPairs = nullptr;
    float* synthesisWindow = nullptr;
    float* analysisRatio = nullptr;
    float* reciprocal = nullptr;
    float* reciprocalT = nullptr;
    float* reciprocalMixed = nullptr;
    float* windowToSmooth = nullptr;
    float* smoothToWindow = nullptr;
    float* floorWindow = nullptr;
    float* inverseWindow = nullptr;
    float* inverseWindowSoft = nullptr;
    float* edgedWindow = nullptr;
    float* edgedInverseWindow = nullptr;
    float* smoothWindow = nullptr;
    float* clampedWindow = nullptr;
    float* smoothReciprocal = nullptr;
    float* smoothReciprocalO = nullptr;
    float* inverseSmooth = nullptr;
    float* trimmedReciprocal = nullptr;
    float* tailInverse = nullptr;
    float* tailInverseSoft = nullptr;
    float* tailInverseFloor = nullptr;
    float* fadeOutWeight = nullptr;
    float fadeOutRms[2] = {0.0f, 0.0f};  // over the frame, over its second half
    float floorCoefficient = 0.0f;
    float windowSum = 0.0f;
    int32_t capacity = 0;  // largest frame length the tables hold
    AnalysisTableKeys keys;
    int32_t crossfadeLength = -1;
    int32_t crossfadePlateau = -1;
    float crossfade[kMaxCrossfade] = {};
    float* fadeWindow = nullptr;  // the set's power-1.71 fade window

    // 64-byte aligned set with a zeroed table block of `capacity` positions
    // and room for 320 floats beyond them in every table; null on failure.
    static AnalysisTables* create(int32_t capacity);
    static void destroy(AnalysisTables* tables);

    // Rebuilds the set from the geometry record unless frame length, overlap, tail
    // overlap, FFT order and flag equal the last rebuild's. In the full form
    // the flag selects the crossfade lengths; in the compact form it is only a
    // key. A null set does nothing.
    static void rebuild(AnalysisTables* tables, const AnalysisTableSpec& spec, uint8_t flag);
    static void rebuild(CompactAnalysisTables* tables, const AnalysisTableSpec& spec, uint8_t flag);
};

// The table of a full set by its entry number in the block's table list
// (1 reciprocal pairs, 2 floor pairs, 4 synthesis window, 5 analysis ratio,
// 6 reciprocal, 12 inverse window, 14 edged window, 15 edged inverse window,
// 22 tail inverse); null for another number or without a set.
inline const float* analysisTableEntry(const AnalysisTables* t, int32_t entry)
{
    if (!t) return nullptr;
    switch (entry) {
    case 1: return t->reciprocalPairs;
    case 2: return t->floorPairs;
    case 4: return t->synthesisWindow;
    case 5: return t->analysisRatio;
    case 6: return t->reciprocal;
    case 12: return t->inverseWindow;
    case 14: return t->edgedWindow;
    case 15: return t->edgedInverseWindow;
    case 22: return t->tailInverse;
    default: return nullptr;
    }
}

struct CompactAnalysisTables {
    float* block = nullptr;
    float* synthesisWindow = nullptr;
    float* analysisRatio = nullptr;
    float* reciprocal = nullptr;
    float* tailInverseSoft = nullptr;
    float floorCoefficient = 0.0f;
    float windowSum = 0.0f;
    int32_t capacity = 0;
    AnalysisTableKeys keys;
    float* fadeWindow = nullptr;

    static CompactAnalysisTables* create(int32_t capacity);
    static void destroy(CompactAnalysisTables* tables);
};

}  // namespace velorin
