// FM transmitter calibration signals of the composite output stage, on a
// frame at four samples per block-rate sample, weighted with the frame's
// synthesis window:
// - the calibration tone (before the encoder): a sine at one of the
//   calibration frequencies replaces channel 0 and, by the calibration mode,
//   channel 1, so that the encoder turns it into the matching multiplex
//   component;
// - the test signal (after the encoder): one of twelve waveforms replaces
//   every channel, that is the finished multiplex signal.
// Both keep their oscillators in the processor's spectrum shaper, saved at
// the frame's hop, so that the next frame (which starts there) continues
// them.
#pragma once

#include <cstdint>

namespace velorin {

class SpectrumShaper;

// The frame the signals are written into: its channels (one or two), length
// N, overlap (the hop is N - overlap), synthesis window and sample rate.
struct TestSignalFrame {
    float* channels[2] = {nullptr, nullptr};
    int32_t channelCount = 0;
    int32_t length = 0;
    int32_t overlap = 0;
    const float* window = nullptr;
    float rate = 0.0f;
};

constexpr int32_t kCalibrationTones = 20;
constexpr float kCalibrationToneHz[kCalibrationTones] = {
    0.0f,     20.0f,    40.0f,    80.0f,    160.0f,   320.0f,   640.0f,   1280.0f,  2560.0f,  5120.0f,
    10240.0f, 19000.0f, 23000.0f, 28000.0f, 33000.0f, 38000.0f, 43000.0f, 48000.0f, 53000.0f, 57000.0f};
// The tone frequency of an index outside the table: above every rate's
// half, so the tone becomes a constant.
constexpr float kOutOfTableToneHz = 192000.0f;

// The tone's frequency: the table entry of the index (192 kHz outside the
// table); outside mode 1 a frequency in the 38 kHz sidebands (23 to 53 kHz)
// becomes the audio frequency that lands there, |38,000 - F|.
float calibrationToneHz(int32_t mode, int32_t index);

// The calibration tone into the frame. The shaper's calibration mode (not
// 0) picks the channels: 1 both alike, 3 channel 1 inverted, 2, 4 and 5
// channel 1 silent, -1 only channel 1 silent (channel 0 keeps the
// programme). processingRate / frame rate x (1 - the shaper's programme
// share) is the tone's level. toneRate is the rate of the tone's phase
// steps: the shaper's sample rate, or the frame's while the shaper has
// none.
void writeCalibrationTone(SpectrumShaper& shaper, const TestSignalFrame& frame, float processingRate);

// The test signal of the shaper's settings (kind and frequency, the latter
// checked by the caller) into every channel of the frame.
void writeTestSignal(SpectrumShaper& shaper, const TestSignalFrame& frame, float testFrequency);

// The half period in samples of the band-limited square (kinds 1 and 2):
// P / 2 with P = floor(rate / max(F, 0.01)), or 5,000 from P = 10,002 on.
int32_t squareHalfPeriod(float frequency, float rate);

// One value of the test waveforms at phase p (cycles), for the tests.
float squareWaveValue(int32_t kind, float phase, float frequency, float rate);
float pulseValue(int32_t kind, float phase, float levelA, float levelB);

}  // namespace velorin
