// The graph workspace of the web interface: what the graph displays share
// while they draw (one request at a time, under the model lock): the spectrum
// analyser, a work buffer for one 8,192-point transform, the sub-pixel dot
// pattern and a column buffer. The web server owns one; the display classes
// take it through their stream, or use the process-wide one.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/WebSpectrumAnalyzer.h"

namespace velorin {

class DisplayRing;

struct GraphWorkspace {
    static constexpr int32_t kSpectrumOrder = 13;
    static constexpr int32_t kSpectrumSize = 1 << kSpectrumOrder;
    static constexpr int32_t kThirdOctaveBands = 33;
    static constexpr int32_t kMaxColumns = 8192;

    // Needs the shared FFT specs.
    GraphWorkspace();
    GraphWorkspace(const GraphWorkspace&) = delete;
    GraphWorkspace& operator=(const GraphWorkspace&) = delete;

    bool ok() const { return analyzer != nullptr && work != nullptr; }

    // Windows buffer (2^order samples) from both ends with the analyser's
    // window of that order and transforms it in place (DC and Nyquist share
    // the first pair, then re/im of each bin).
    void transform(float* buffer, int32_t order);

    // The 33 third-octave levels of the newest 8,192 samples of ring for a
    // view (delaySeconds behind its position), each the word of
    // L = 6 ln(1 + sqrt(P)) + offsetDb: 0 below 0, 32,767 above
    // 1,023.953125, else round(32 L). While the ring is being resized the
    // work buffer keeps its last samples.
    void thirdOctaveWords(DisplayRing& ring, int32_t view, float delaySeconds, float offsetDb,
                          uint16_t* words);

    AlignedPtr<WebSpectrumAnalyzer> analyzer;
    float* work = nullptr;  // kSpectrumSize + 2 floats
    // Levels 0..3 of the four bilinear weights (top left, top right,
    // bottom left, bottom right) of each of the 8 x 8 sub-pixel cells.
    uint8_t dots[64][4] = {};
    uint16_t columns[kMaxColumns] = {};

private:
    struct WorkDeleter {
        void operator()(float* p) const noexcept { freeAligned(p); }
    };
    std::unique_ptr<float, WorkDeleter> workOwner;
};

// Copies count samples of one reader slot of ring, every stride-th entry
// (times the stride), ending round(rate x delay) entries (or 256 x stride
// without a delay) before the view's position. False, with dest untouched,
// while the ring is being resized or has no storage.
bool copyRingSamples(DisplayRing& ring, int32_t view, int32_t sub, float* dest, int32_t count,
                     float delaySeconds);

// The workspace of this process (made on first use).
GraphWorkspace& sharedGraphWorkspace();

}  // namespace velorin
