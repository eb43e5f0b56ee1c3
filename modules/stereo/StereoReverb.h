// The L-R stereo reverb: the difference signal is convolved with the
// impulse response of an image-source model of a rectangular room (or of a
// plate, without height reflections), optionally equalised, and added,
// scaled by the wet gain, to the left channel and taken from the right; the
// mono sum is untouched. After a change the model grows over many blocks,
// nearest reflections first, within a budget of image sources per block.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/phase/BlockFirConvolver.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/stages/ChainStageSettings.h"
#include "modules/stages/EqualizerSettings.h"

namespace velorin {

// The wet gain of the block, held in 0 .. 1 (not finite: 1).
float stereoReverbWet(const StereoReverbSettings& settings);

// left += wet x side, right -= wet x side over n samples.
void addStereoReverb(float* left, float* right, const float* side, int32_t n, float wet);

class StereoReverb : public DspModule {
public:
    static constexpr int32_t kResponseLength = StereoReverbCore::kMaxTaps;  // 61,440
    static constexpr int32_t kModelMarker = 65536;
    static constexpr int32_t kMaxImageIndex = 511;
    static constexpr int32_t kChunkEdge = 48;
    static constexpr int32_t kMaxChunks = 22 * 22 * 22;  // 10,648
    static constexpr int32_t kImageBudget = 55296;       // image sources per update
    static constexpr int32_t kStride = 4224;

    struct Chunk {
        float bound = 0.0f;            // no image source of the chunk is nearer
        int16_t first[3] = {0, 0, 0};  // X, Y, Z
    };

    // The block is read per block and never written.
    StereoReverb(StereoReverbSettings* settings, EqualizerSettings* equalizerSettings, uint8_t equalizerFlag);
    ~StereoReverb() override;

    // Sizes and allocates (what is missing): false when a part could not be
    // had.
    bool prepare(const BlockSpec& spec);
    bool ready() const { return core && core->ready() && equalizer && response && chunks; }
    // The guard counters only: model and convolver stay.
    void reset() override;

    // Reads the block and keeps the model up to date (a change starts it
    // again; without blocking it grows by a budget of image sources) and
    // uploads it. An update that computed image sources publishes the last
    // mirror-source distance (a relaxed store, for the pages).
    void update(float rate);

    // The last mirror-source distance of the room response (m), 0 until a
    // room response was computed: the field the pages read while the lane
    // writes it, and its value.
    const float& mirrorDistanceField() const { return shownMirrorDistance; }
    float mirrorDistance() const { return readField(shownMirrorDistance); }

    // A one-channel block is the side signal (N samples): through the room
    // and, while the equaliser is on, the equaliser, in place; the model is
    // updated first. A two-channel block (stride 4,224) is the whole stage:
    // the side signal L - R through the room, wet x it added to the left
    // channel and taken from the right (no scratch buffer: the block
    // passes).
    void process(const BlockContext& context) noexcept;

    // The room's impulse response (kResponseLength samples).
    const float* roomResponse() const { return response; }

    // The model's inputs as last read (held inside their ranges).
    struct Inputs {
        float rate = -1.0f;
        int32_t marker = -1;
        float microphoneDistance = -1.0f;
        int32_t type = 0;
        float size[3] = {-1.0f, -1.0f, -1.0f};
        float source[3] = {-1.0f, -1.0f, -1.0f};
        float microphone[3] = {-1.0f, -1.0f, -1.0f};
        float reflectiveness = -1.0f;
        float roughness = -1.0f;
        bool operator==(const Inputs&) const = default;
    };

private:
    friend struct ModuleStateAccess<StereoReverb>;

    void processSide(const FftWorkMemory& memory, const AnalysisTableSpec& frame, float* side,
                     uint8_t* toggle);
    void processStage(const FftWorkMemory& memory, const AnalysisTableSpec& frame, float* audio,
                      uint8_t* toggle);

    Inputs cached;

    float distanceNorm = 0.0f;          // d
    float gainNorm = 0.0f;              // G
    int32_t imageBound[3] = {0, 0, 0};  // nX, nY, nZ
    int32_t chunkCount = 0;
    int32_t chunksDone = 0;
    int32_t modelsStarted = 0;
    int32_t busy = 0;
    int32_t skipped = 0;

    float lastMirrorDistance = 0.0f;   // m, the last image source computed
    float shownMirrorDistance = 0.0f;  // m, as last published

    StereoReverbSettings* settings = nullptr;
    StereoReverbSettings blockSettings;  // the block as this block read it
    EqualizerSettings* equalizerSettings = nullptr;
    uint8_t equalizerFlag = 0;
    AlignedPtr<StereoReverbCore> core;
    AlignedPtr<FftEqualizer> equalizer;
    float* response = nullptr;  // 61,440

    // update on the block as this block read it.
    void updateModel(float rate);
    Inputs readInputs(float rate) const;
    void startModel(const Inputs& in);
    int32_t runChunk(const Chunk& chunk);
    uint32_t random16();

    float sourcePosition[3] = {};
    float microphonePosition[3] = {};
    float reflection[3 * (kMaxImageIndex + 1) + 1] = {};
    Chunk* chunks = nullptr;
    uint32_t randomState = 0x2545F491u;
};

}  // namespace velorin
