// Frequency response shared by the three emphasis filter classes: FM pre- or
// de-emphasis (50 us, 75 us, a custom time constant or the NRSC AM curve),
// the settings' equaliser curve, optional hearing weighting, an optional
// stop frequency and, when asked, a first-order RC emphasis held as a
// separate complex response. The response is recomputed only when one of
// its inputs changed, so users update it before every block.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/ZeroedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/EmphasisSettings.h"

namespace velorin {

class EmphasisResponse : public DspModule {
public:
    static constexpr int32_t kResponseFloats = 8240;  // N/2+1 bins up to order 14
    static constexpr int32_t kEqCurveFloats = 2144;   // N/2+1 bins up to order 12
    static constexpr int32_t kMaxOrder = 14;
    static constexpr int32_t kMaxEqOrder = 12;
    static constexpr int32_t kEqSlot = 162;

    // Inputs of the last response computation.
    struct ResponseCache {
        float a = -1.0f;
        float b = -1.0f;
        float sampleRate = -1.0f;
        uint8_t trebleCurve = 0;
        uint8_t bassCurve = 0;
        uint8_t limitToUnity = 0;
        uint8_t weightDeemphasis = 0;
        uint8_t eqOn = 0;
        int32_t eqCounter = 0;
        int32_t eqGeneration = 0;
        int32_t fftSize = -1;
        float stopAboveHz = -1.0f;
        uint8_t rcRequested = 0;
    };

    // Passed by the create functions, which build a filter on zeroed
    // storage: its arrays start at zero without being cleared. Only the
    // filter classes make one.
    class OnZeroedStorage {
        OnZeroedStorage() = default;
        friend class EmphasisResponse;
        friend class EmphasisFilter;
        friend class EndEmphasisFilter;
        friend class OutputEmphasisFilter;
    };

    EmphasisResponse(const EmphasisResponse&) = delete;
    EmphasisResponse& operator=(const EmphasisResponse&) = delete;
    ~EmphasisResponse() override;

    void reset() override;
    // Nothing to size: the response tables and the RC table are the
    // filter's own (an emphasis filter's tone magnitudes are zeroed pages
    // made with it).
    bool prepare(const BlockSpec& spec);
    // Filters the context's channels (planar, 4,224 floats apart) in place
    // through the real FFT of the block's order (1 to 12), the response and,
    // when in force, the complex RC response, on the context's work record.
    // The block info gives the order and rate (without one the filter keeps
    // its own); the response is brought up to date on the settings'
    // equaliser first. The traversal toggle picks the channel order and is
    // inverted. Without a block, a work record or a usable order nothing
    // happens.
    void process(const BlockContext& context) noexcept;

    // Recomputes response (and rcResponse when the RC emphasis is in force)
    // for the current FFT order, sample rate, settings and switches; returns
    // at once when none of them changed. eq is normally settings->eq.
    void updateResponse(ParametricEq& eq);

    bool hearingWeighting = false;
    bool trebleCurve = false;
    bool bassCurve = false;
    bool limitToUnity = false;
    bool weightDeemphasis = false;
    float toneReduction = 0.0f;
    bool nrscEmphasis = false;
    bool customTimeConstant = false;
    float timeConstantUs = 25.0f;
    float stopAboveHz = -1.0f;
    bool nonPhaseLinear = false;
    bool rcActive = false;
    alignas(64) float response[kResponseFloats];
    alignas(64) float eqCurve[kEqCurveFloats];
    ParametricEq::SlotKey eqCurveKey;  // the equaliser's inputs eqCurve was made for
    bool preEmphasis = false;
    ResponseCache cache;
    float* const rcResponse;       // complex bins 0..N/2 (and the design scratch)
    const int32_t rcCapacity;      // floats
    const int32_t rcOversampling;  // design rate = rcOversampling * sample rate
    const int32_t maxRcOrder;
    EmphasisSettings* const settings;

protected:
    // Clears the response and the equaliser curve (the derived class clears
    // its RC table).
    EmphasisResponse(bool preEmphasis, EmphasisSettings* settings, float* rcStorage, int32_t rcCapacity,
                     int32_t rcOversampling, int32_t maxRcOrder);
    // Leaves them to the zeroed storage.
    EmphasisResponse(bool preEmphasis, EmphasisSettings* settings, float* rcStorage, int32_t rcCapacity,
                     int32_t rcOversampling, int32_t maxRcOrder, OnZeroedStorage);

private:
    // Builds the complex RC response for corner fc; false when no FFT was available.
    bool designRc(float cornerHz);
};

// A response that owns an RC table of RcFloats floats and designs the RC
// emphasis at eight times the sample rate, for FFT orders up to 14: the
// end-of-chain and composite output filters, which differ only in the size
// of their table.
template <int32_t RcFloats>
class OversampledRcEmphasis : public EmphasisResponse {
public:
    static constexpr int32_t kRcFloats = RcFloats;

    OversampledRcEmphasis(bool preEmphasis, EmphasisSettings* settings)
        : EmphasisResponse(preEmphasis, settings, rcStorage, kRcFloats, 8, kMaxOrder)
    {
        std::memset(rcStorage, 0, sizeof rcStorage);
    }
    OversampledRcEmphasis(bool preEmphasis, EmphasisSettings* settings, OnZeroedStorage zeroed)
        : EmphasisResponse(preEmphasis, settings, rcStorage, kRcFloats, 8, kMaxOrder, zeroed)
    {}

private:
    alignas(64) float rcStorage[kRcFloats];
};

// Hearing-weighting curves, linear between their points.
float hearingBassCurve(float hz);
float hearingPresenceCurve(float hz);

}  // namespace velorin
