// The FM stereo (multiplex, MPX) encoder. One belongs to the framework and
// one to every processing lane.
//
// The framework's encoder synthesises the carriers of each block at the
// composite processing rate (synthesizeCarriers): the 38 kHz subcarrier and
// the pilot plus the RDS and RDS2 modulation, sample by sample from the RDS
// generator, into per-frame arrays that carry the frame's overlap over from
// the previous block, building the frame in the lane encoder's rows and
// keeping its plain rows for the next frame. The lane's encoder combines the frame with the lane's processed
// audio, which the composite output stage has brought to four samples per block-rate sample (encode), and
// decodes a composite back into its two channels for the composite clipping (filterBand).
//
// Levels: in the 4x domain the audio arrives at a quarter of its amplitude
// (the resampling's transform pair) and encode forms
//   (L + R) + (L - R) sin 2phi + pilotRdsWindowed,
// which the output stage's final weighting (factor 2) turns into standard
// MPX: (L + R)/2 + (L - R)/2 sin 2phi + 327.67 x pilot% x sin phi + RDS,
// +-32,768 = 75 kHz deviation.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "fm/FmValueChecks.h"
#include "fm/RdsGenerator.h"

namespace velorin {

class Stft4096;
struct AnalysisTableSpec;

constexpr int32_t kControlSwitchBytes = 8;

// The periodic control message: eight switch bytes and the code it was
// sent with (1 after a change, 2 a repeat of unchanged switches).
struct ControlMessage {
    uint8_t switches[kControlSwitchBytes] = {};
    int32_t code = 0;
    bool pending = false;  // not yet taken by the codec feed
};

// What one block's carrier synthesis reads: the framework's switches and
// the FM output settings, already checked.
struct CarrierSettings {
    bool stereo = false;  // pilot and 38 kHz subcarrier
    bool rds = false;
    bool compositeOutput = false;  // the composite-output switch
    bool forceEncoder = false;     // keeps the encoder active
    int32_t modeNumber = 0;
    bool modeFlag = false;
    bool pilotOff = false;
    bool fmEnabled = false;
    bool rfLimiter = false;   // the RF bandwidth limiter
    float pilotLevel = 9.0f;  // per cent of full deviation
    float rdsLevel = 4.5f;
    float rds2Level = 4.5f;
    bool rds2Enabled = false;
    bool ssbOn = false;  // single sideband
    int32_t ssbMode = 0;
    float ssbValue = 1.0f;
    bool multipathClipperOn = false;
    uint8_t encoderOption = 0;
    bool codecOn = false;
    int32_t codecRds2Streams = 0;
    bool controlMessageOn = false;
    uint8_t controlSwitches[kControlSwitchBytes] = {};
    // The processing frame's hop and rate: the control message's clock.
    int32_t processingHop = 0;
    float processingRate = 0.0f;
};

// The parts of a frame that encode and filterBand work on, in samples of
// the 4x domain for a block of n samples: [0, 2n), [2n, 4n) or [0, 4n).
enum class FramePart : int32_t { FirstHalf = 1, SecondHalf = 2, WholeBlock = 3 };

class StereoEncoder : public DspModule {
public:
    static constexpr int32_t kArrayFloats = 16416;  // frame of up to 16,384 plus 32 spare
    static constexpr int32_t kMaxFrame = 16384;
    static constexpr int32_t kFilters = kRdsStreams;
    static constexpr float kFilterUpperHz = 2430.0f;
    static constexpr float kDefaultCutoffHz = 16000.0f;
    static constexpr int32_t kMaxCrossfade = 256;
    static constexpr float kPilotScale = 327.67f;  // per cent of full scale
    static constexpr float kRdsScale = 317.8496f;
    static constexpr float kMonitorScale = 0.00485f;

    // Binds the first record as work memory; prepared, with the four data
    // filters on the second record. The encoder lies on zeroed pages: its
    // arrays start silent without being cleared, and an encoder that never
    // runs never touches them. Null when the storage can't be had.
    static AlignedPtr<StereoEncoder> create(const FftWorkMemory& first, const FftWorkMemory& second);
    // Whether a frame without RDS and without the generator's advance fills
    // its held carriers and symbols row by row (on unless a test holds the
    // frame to the sample loop).
    static inline std::atomic<bool> heldFramesFilled{true};
    // Whether a frame with the generator's advance takes its new samples as
    // rows (the generator's values, then each data filter over its row,
    // then the pilot and RDS sum) instead of a sample at a time through all
    // of them (on unless a test holds the frame to the sample loop).
    static inline std::atomic<bool> samplesInRows{true};
    ~StereoEncoder() override;

    // Builds the four data filters (2,430 Hz low-pass) on the second
    // record, once. A filter whose storage can't be had stays null (its
    // stream is then silent): true, the encoder runs without it.
    bool prepare(const BlockSpec& spec);

    // Switches, arrays and carrier state to silence; the filters stay.
    void reset() override;
    // FFT order and sizes N, N - 1, N/2, N/2 - 1.
    void setBlockOrder(int32_t order);

    // ---- Framework encoder ----
    // The carriers of one block for the frame (the composite processing
    // frame), written into the lane's encoder (another encoder than this
    // one; the lanes may take the blocks in turn). Blocks must come one at
    // a time and in stream order. A frame longer than the arrays leaves
    // both encoders inactive (one log line).
    void synthesizeCarriers(RdsGenerator& generator, const CarrierSettings& settings,
                            const AnalysisTableSpec& frame, StereoEncoder& lane);
    // Composite generation off for the block: both encoders inactive, and
    // the lane's encodes the block's audio without carriers (its
    // difference signal and pilot and RDS off).
    void markIdle(StereoEncoder& lane);

    // ---- Lane encoder ----
    // The output step of the frame: its length, tail overlap, half-overlap
    // flag and window are kept for the codec feed (which reads the frame
    // with them). Without a codec feed nothing else happens.
    void processOutput(int32_t length, int32_t tailOverlap, bool overlapsHalf, const float* window);
    // The multiplex signal of the part from the two channels (4x domain)
    // into left (a half with the edged carriers): sum, the difference on the 38 kHz subcarrier (stereo on
    // only), pilot and RDS (always) and, with the single sideband on, the
    // quadrature term value x Hilbert(L - R) x cos 2phi (odd modes the
    // lower, even modes the upper sideband), which is kept in auxiliary.
    // With useKept set the kept term of an earlier call is added instead of
    // a new one and quadratureKept is set. Without the single sideband's
    // term, the L-R asymmetry row (below) while it is kept. right is only
    // read.
    // The two halves of a block have their own work areas: with a work
    // buffer each (null: the bound one), they may run at the same time.
    // With programme set, it receives the part's multiplex without pilot
    // and RDS (the programme's modulation alone, what the BS.412 meter
    // measures), at the same indexes as left.
    void encode(FramePart part, float* left, const float* right, int32_t n, uint8_t useKept,
                uint8_t* workBuffer = nullptr, float* programme = nullptr);
    // The quadrature signal of a whole frame of `length` samples before it
    // meets its carrier: with the single sideband on, the signed value
    // (negative for odd modes) x Hilbert(L - R), as encode forms it; else
    // the frame's L-R asymmetry row while it is kept. False, out untouched,
    // without either. Uses the whole block's work areas, like encode of the
    // whole block.
    bool quadratureBaseband(const float* left, const float* right, int32_t length, float* out);

    // ---- L-R asymmetry ----
    // The composite clipper's quadrature signal of the frame: a baseband
    // row (4x domain, the frame's positions, within the 15 kHz audio band)
    // that encode adds on the subcarrier's quadrature axis (the row times
    // cos 2phi) to the multiplex while it is kept. A stereo receiver's
    // synchronous decoder (sin 2phi) and a mono receiver do not see it; it
    // only moves the multiplex's peaks. Each frame's carrier synthesis (and
    // markIdle) drops it; the clipper starts it over (startAsymmetry, the
    // row cleared over 4n values) on a frame it clips, refines it in its
    // passes and the later stages that scale the programme scale it with
    // them. Not with the single sideband, which holds that axis itself,
    // nor without stereo.
    bool asymmetryPossible() const { return stereoOn_ && !quadratureOn_; }
    void startAsymmetry(int32_t n);
    bool asymmetryKept() const { return asymmetryKept_; }
    float* asymmetryRow() { return asymmetry_; }
    // out = the quadrature axis of the part's signal in (4x domain, n
    // samples per half as for encode): 2 in cos 2phi low-passed to
    // kAsymmetryBandHz, with the part's carriers and work areas.
    void demodulateQuadrature(FramePart part, const float* in, float* out, int32_t n,
                              uint8_t* workBuffer = nullptr);
    // The part of a baseband row (4x domain) low-passed to
    // kAsymmetryBandHz in place.
    void limitQuadratureBand(FramePart part, float* row, int32_t n, uint8_t* workBuffer = nullptr);
    // signal += delta x cos 2phi over the part.
    void addQuadrature(FramePart part, float* signal, const float* delta, int32_t n) const;
    // The audio band the asymmetry row keeps to: on the quadrature axis it
    // stays inside the subcarrier's 23 .. 53 kHz.
    static constexpr float kAsymmetryBandHz = 15000.0f;
    // The composite of the part in left back into its two channels, each
    // band-limited through fftLowpass: the sum from the composite, the
    // difference from the composite times 2 sin 2phi; left receives
    // (sum + difference) / 2, right (sum - difference) / 2. The halves run
    // apart as encode's do.
    void filterBand(FramePart part, float* left, float* right, int32_t n, uint8_t* workBuffer = nullptr);
    // Low-pass of one of the encoder's buffers in place: type 1 the first
    // band buffer and type 2 the second (half-size transforms), any other
    // type the block buffer (full size).
    void fftLowpass(int32_t type);
    // Low-pass of `length` (a power of two, at most kMaxFrame) samples at the
    // encoder's sample rate: the corner bin of cutoffHz, rounded up to a
    // multiple of 8, ends a raised-cosine ramp of 20 bins (length / 128
    // below 2,688 points); the corner bin and everything above are cleared.
    void fftLowpass(float* buffer, int32_t length);

    // ---- What the chain, the output stage and the clippers read ----
    // The block's frame (null before the first block) and its switches and
    // levels, as synthesizeCarriers set them.
    const AnalysisTableSpec* frame() const { return frame_; }
    float pilotLevel() const { return pilotLevel_; }
    bool stereoOn() const { return stereoOn_; }
    bool rdsOn() const { return rdsOn_; }
    bool rds2On() const { return rds2On_; }
    bool compositeFlag() const { return compositeFlag_; }  // FM on with the RF bandwidth limiter
    bool quadratureOn() const { return quadratureOn_; }    // single sideband
    int32_t quadratureMode() const { return quadratureMode_; }
    float clockPhase() const { return clockPhase_; }  // pilot cycles, 0 .. 4
    // The frame's carrier tables (kArrayFloats each): the 38 kHz
    // subcarrier, the pilot and RDS, the same windowed, and the RDS
    // streams' monitor rows.
    const float* subcarrierSin() const { return subcarrierSin_; }
    const float* pilotRds() const { return pilotRds_; }
    const float* pilotRdsWindowed() const { return pilotRdsWindowed_; }
    const float* rdsMonitor(int32_t stream) const { return rdsMonitor_[stream]; }
    // The chain's shared sample array k (0 to 2) for the composite clipping.
    void setSharedArray(int32_t k, float* array) { sharedArrays_[k] = array; }
    // The band filtering's low-pass corner (fftLowpass).
    void setCutoffHz(float hz) { cutoffHz_ = hz; }
    // The audio's share of the multiplex: encode scales the programme's
    // part (sum, difference, quadrature) by it before the pilot and RDS are
    // added, so that all of them together stay within full deviation. The
    // programme row for the BS.412 meter stays unscaled. 1 by default.
    void setAudioShare(float share) { audioShare_ = share; }
    float audioShare() const { return audioShare_; }

private:
    // ---- Per-block switches and levels (written by synthesizeCarriers) ----
    const AnalysisTableSpec* frame_ = nullptr;
    const float* window_ = nullptr;  // the frame's synthesis window
    float pilotLevel_ = 0.0f;
    float rdsLevel_ = 0.0f;
    float rds2Level_ = 0.0f;
    bool stereoOn_ = false;
    bool rdsOn_ = false;
    bool rds2On_ = false;
    bool compositeFlag_ = false;  // FM on with the RF bandwidth limiter
    bool mpxOutput_ = false;      // composite output without the codec
    bool encoderActive_ = false;
    bool quadratureOn_ = false;  // single sideband
    int32_t quadratureMode_ = 0;
    float quadratureValue_ = 0.0f;
    bool multipathClipperOn_ = false;
    uint8_t rdsPhaseOffset_ = 0;
    float clockPhase_ = 0.0f;      // pilot cycles, 0 .. 4
    bool quadratureKept_ = false;  // encode used the kept component
    bool asymmetryKept_ = false;   // asymmetry_ holds this frame's row
    bool carriersSilent_ = false;  // pilotRdsWindowed is all zeros (markIdle)
    uint8_t blockState_ = 0;
    // Lane encoder only.
    bool pilotOff_ = false;
    uint8_t encoderOption_ = 0;
    bool outputSwitch_ = false;
    ControlMessage message_;  // the periodic control message slot
    float cutoffHz_ = kDefaultCutoffHz;
    float audioShare_ = 1.0f;

    // The output step's frame (processOutput).
    int32_t outputLength_ = 0;
    int32_t outputTailOverlap_ = 0;
    bool outputOverlapsHalf_ = false;
    const float* outputWindow_ = nullptr;

    // The chain's three shared sample arrays (for the composite clipping).
    float* sharedArrays_[3] = {nullptr, nullptr, nullptr};

    // ---- Per-frame arrays ----
    alignas(64) float subcarrierSin_[kArrayFloats];
    alignas(64) float subcarrierCos_[kArrayFloats];
    alignas(64) float subcarrierSinEdged_[kArrayFloats];
    alignas(64) float subcarrierCosEdged_[kArrayFloats];
    alignas(64) float pilotRds_[kArrayFloats];
    alignas(64) float pilotRdsWindowed_[kArrayFloats];
    alignas(64) float pilotRdsWindowedEdged_[kArrayFloats];
    alignas(64) float rdsMonitor_[kRdsStreams][kArrayFloats];
    alignas(64) float auxiliary_[kArrayFloats];  // the kept quadrature component
    alignas(64) float asymmetry_[kArrayFloats];  // the L-R asymmetry row (baseband)

    // Work buffers of the band filtering and their spectrum.
    alignas(64) float bandBuffers_[2][kArrayFloats];
    alignas(64) float blockBuffer_[kArrayFloats];
    alignas(64) float spectrum_[kMaxFrame + 32];
    // The second half's own band buffers and spectrum (filterBand and the
    // Hilbert step of encode); the first half and the whole block use the
    // ones above.
    struct HalfWork {
        alignas(64) float band[2][kMaxFrame / 2 + 32];
        alignas(64) float spectrum[kMaxFrame / 2 + 32];
    };
    HalfWork secondHalf_;

    AlignedPtr<Stft4096> filters_[kFilters];

    // ---- Carrier state (framework encoder) ----
    CarrierValues current_;
    float pilotRamp_ = -1.0f;  // negative before the first block
    float crossfade_[kMaxCrossfade] = {};
    int32_t crossfadeLength_ = 0;
    int32_t crossfadeOffset_ = 0;
    // Periodic control message.
    double messageTimer_ = 0.0;
    double messageThreshold_ = 2.0;
    uint8_t lastSent_[kControlSwitchBytes] = {};
    bool messageEnabledBefore_ = false;
    int32_t messagesSent_ = 0;

    // Reports of out-of-range geometry, once per change.
    FmValueCheck frameCheck_;

    // The carriers a part is encoded and decoded with: a half treats its
    // samples as one period, whose wrapped edges hold its partner's
    // samples across the inner edge (the composite clipper's half seams),
    // so it takes the edged carriers, which hold the partner's carriers
    // there; the whole block the plain ones.
    struct Carriers {
        const float* sine;
        const float* cosine;
        const float* pilot;
    };
    Carriers carriersOf(FramePart part) const;
    // encode's loop with the asymmetry row on the quadrature axis.
    void encodeWithAsymmetry(int32_t start, int32_t length, float* left, const float* right,
                             const Carriers& k, const float* asymmetry, float* programme) const;
    void applyGates(CarrierValues& v) const;
    void sendControlMessage(const CarrierSettings& s, StereoEncoder& lane);
    // The frame is built in the lane's rows (another encoder than this
    // one): its previous rows and the overlap from this encoder's kept
    // frame, the new samples, the edges; then this encoder keeps the plain
    // rows (carriers, pilot and RDS, monitors) for the next frame.
    void startFrame(StereoEncoder& lane, int32_t n, int32_t overlap) const;
    void synthesizeNewSamples(RdsGenerator& generator, StereoEncoder& lane, int32_t n, int32_t overlap);
    void keepFrame(const StereoEncoder& lane, int32_t n);
    void crossfadeEdges(StereoEncoder& lane, int32_t n);
    // Hilbert transform of the part's difference signal (left - right) into
    // out; false when the part length is no power of two.
    bool hilbert(const float* left, const float* right, int32_t start, int32_t length, float* out,
                 float* spectrumArea, uint8_t* workBuffer);
    // The low pass of fftLowpass with the given spectrum area and work
    // buffer (and corner: the band filtering's by default).
    void lowpassWith(float* buffer, int32_t length, float* spectrumArea, uint8_t* workBuffer,
                     float cutoffHz = 0.0f);

    const FftWorkMemory* filterMemory_ = nullptr;  // the data filters' record
    bool gatePilot = false;
    bool gateSubcarrier = false;
    bool gateRds = false;
    bool gateRds2 = false;

    friend struct ModuleStateAccess<StereoEncoder>;

    // Only on zeroed storage (create).
    StereoEncoder(const FftWorkMemory& first, const FftWorkMemory& second);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);
    // The switches and carrier state of reset (the arrays are left alone).
    void resetState();
};

}  // namespace velorin
