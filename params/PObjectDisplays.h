// Displays bound to a processing object: the RDS display (kind 33) with the
// texts on air, the RF display (kind 35) with the held maximum and a peak
// trace per view, and the spectrum display (kind 36), a spectrogram of one
// half of a spectrum history ring. Without its object a display sends its
// empty form.
#pragma once

#include <cstdint>

#include "model/Parameter.h"

namespace velorin {

class RdsGenerator;
class RfSpectrumMask;
class SpectrumHistoryRing;

class PRds : public Parameter {
public:
    PRds(ParameterOwner* owner, uint64_t viewMask, int32_t id, RdsGenerator* generator, int32_t mode);
    // The texts' changed flags (consumed) and the status word; any change
    // marks every view.
    void pollSource() override;
    // When the view's change flag or the full refresh is set: the PS, the
    // RadioText and the latest clock time, each cut to 8,192 characters.
    void writeGuiUpdate(GuiStream& stream) override;

    RdsGenerator* generator;
    int32_t mode;
    int32_t lastStatus = -1;
};

class PRf : public Parameter {
public:
    static constexpr int kEntries = 256;
    static constexpr int kMaskSpanKhz = 340;
    static constexpr int kTraceEntries = 254;
    static constexpr int kMaxWidth = 8192;
    static constexpr int kMaxHeight = 4096;

    // source: the RF mask analyser whose display values are shown (null: an
    // empty display).
    PRf(ParameterOwner* owner, uint64_t viewMask, int32_t id, RfSpectrumMask* source);

    // Canvas sizes, then the reset argument: 1 clears the source's spectrum
    // and held maximum and makes every view merge again.
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    // Mask span in kHz, precision, steps per side and centre column.
    void writeGuiStatic(GuiStream& stream) override;
    // Per canvas: index, size, the mask line when the client asks for it
    // (else one word 0), the held maximum and the view's peak trace.
    void writeGuiUpdate(GuiStream& stream) override;
    void pollSource() override { pollView(0); }
    void pollSourceForView(int view) override { pollView(view); }
    // A new frame of the source is merged into the view's peak trace and
    // marks the view.
    void pollView(int view);

    // The emission mask in dB at f kHz from the carrier.
    static double maskDb(double khz);
    // Pixel row of the mask at column x of a canvas W wide and H high.
    static uint16_t maskRow(int x, int width, int height);
    // Pixel row of an amplitude: 0 dB at the top, 50 dB over the height.
    static uint16_t amplitudeRow(float amplitude, int height);

    RfSpectrumMask* source;
    int32_t viewCounters[kViewCount] = {};
    float peaks[kViewCount][kEntries] = {};

private:
    // Entry i (1 .. 255) of the source's current spectrum or held maximum.
    float sourceEntry(bool held, int i) const;
};

class PSpectrum : public Parameter {
public:
    static constexpr int kMaxWidth = 1024;
    static constexpr int kMaxHeight = 512;

    // half: 0 the ring's input spectra, 1 its output spectra, negative none.
    PSpectrum(ParameterOwner* owner, uint64_t viewMask, int32_t id, SpectrumHistoryRing* ring, int32_t half);

    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    // Per canvas of n x h: index, n, h, then one column per frame up to the
    // last complete one the view saw, oldest first: h - 1 and h bytes, two per
    // word, row 0 the highest bins.
    void writeGuiUpdate(GuiStream& stream) override;
    void pollSource() override { pollView(0); }
    void pollSourceForView(int view) override { pollView(view); }
    // Marks the view when the ring's last complete frame moved.
    void pollView(int view);

    // The byte of row k of h for one frame, against the largest maximum K.
    static uint8_t rowByte(const float* frame, int32_t k, int32_t h, float largest);

    SpectrumHistoryRing* ring;
    int32_t half;
    int32_t viewFrames[kViewCount] = {};
};

}  // namespace velorin
