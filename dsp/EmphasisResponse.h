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

    // ---- The switches the owners set before a block ----
    bool hearingWeighting() const { return hearingWeighting_; }
    void setHearingWeighting(bool on) { hearingWeighting_ = on; }
    bool trebleCurve() const { return trebleCurve_; }
    void setTrebleCurve(bool on) { trebleCurve_ = on; }
    bool bassCurve() const { return bassCurve_; }
    void setBassCurve(bool on) { bassCurve_ = on; }
    bool limitToUnity() const { return limitToUnity_; }
    void setLimitToUnity(bool on) { limitToUnity_ = on; }
    bool weightDeemphasis() const { return weightDeemphasis_; }
    void setWeightDeemphasis(bool on) { weightDeemphasis_ = on; }
    // Strength of the dominant-tone reduction (0: none).
    float toneReduction() const { return toneReduction_; }
    void setToneReduction(float weight) { toneReduction_ = weight; }
    bool nrscEmphasis() const { return nrscEmphasis_; }
    void setNrscEmphasis(bool on) { nrscEmphasis_ = on; }
    // The custom time constant (in microseconds) instead of the settings'.
    bool customTimeConstant() const { return customTimeConstant_; }
    void setCustomTimeConstant(bool on) { customTimeConstant_ = on; }
    float timeConstantUs() const { return timeConstantUs_; }
    void setTimeConstantUs(float us) { timeConstantUs_ = us; }
    // Nothing above this frequency (negative: no stop).
    float stopAboveHz() const { return stopAboveHz_; }
    void setStopAboveHz(float hz) { stopAboveHz_ = hz; }
    bool nonPhaseLinear() const { return nonPhaseLinear_; }
    void setNonPhaseLinear(bool on) { nonPhaseLinear_ = on; }

    // ---- What the response holds ----
    // Pre- (true) or de-emphasis, as constructed.
    bool preEmphasis() const { return preEmphasis_; }
    // The real response of bins 0 .. N/2 for the current order and rate.
    const float* response() const { return response_; }
    // The complex RC response of bins 0 .. N/2, in force when rcActive.
    bool rcActive() const { return rcActive_; }
    const float* rcResponse() const { return rcResponse_; }
    // The settings record the response follows.
    EmphasisSettings* settings() const { return settings_; }

protected:
    // Clears the response and the equaliser curve (the derived class clears
    // its RC table).
    EmphasisResponse(bool preEmphasis, EmphasisSettings* settings, float* rcStorage, int32_t rcCapacity,
                     int32_t rcOversampling, int32_t maxRcOrder);
    // Leaves them to the zeroed storage.
    EmphasisResponse(bool preEmphasis, EmphasisSettings* settings, float* rcStorage, int32_t rcCapacity,
                     int32_t rcOversampling, int32_t maxRcOrder, OnZeroedStorage);

private:
    friend struct ModuleStateAccess<EmphasisResponse>;

    bool hearingWeighting_ = false;
    bool trebleCurve_ = false;
    bool bassCurve_ = false;
    bool limitToUnity_ = false;
    bool weightDeemphasis_ = false;
    float toneReduction_ = 0.0f;
    bool nrscEmphasis_ = false;
    bool customTimeConstant_ = false;
    float timeConstantUs_ = 25.0f;
    float stopAboveHz_ = -1.0f;
    bool nonPhaseLinear_ = false;
    bool rcActive_ = false;
    alignas(64) float response_[kResponseFloats];
    alignas(64) float eqCurve_[kEqCurveFloats];
    ParametricEq::SlotKey eqCurveKey_;  // the equaliser's inputs eqCurve was made for
    bool preEmphasis_ = false;
    ResponseCache cache_;
    float* const rcResponse_;       // complex bins 0..N/2 (and the design scratch)
    const int32_t rcCapacity_;      // floats
    const int32_t rcOversampling_;  // design rate = rcOversampling * sample rate
    const int32_t maxRcOrder_;
    EmphasisSettings* const settings_;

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
