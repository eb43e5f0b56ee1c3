// The graph workspace a web server owns: made once with the server, and its
// analyser measuring a sine at the level a naive DFT of the same tapered
// block gives.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/GraphWorkspace.h"
#include "support/TestSupport.h"
#include "web/HttpServer.h"

namespace velorin {
namespace {

TEST(ServerGraphWorkspace, OneWorkspacePerServerForItsWholeLife)
{
    ensureFftSpecs();
    const int64_t before = HttpServer::graphWorkspacesMade();
    {
        HttpServer server(0, 0, "");
        EXPECT_EQ(HttpServer::graphWorkspacesMade(), before + 1);
        GraphWorkspace* workspace = server.graphWorkspace();
        ASSERT_NE(workspace, nullptr);
        EXPECT_TRUE(workspace->ok());
        EXPECT_NE(workspace, &sharedGraphWorkspace());
        EXPECT_EQ(server.graphWorkspace(), workspace);
        EXPECT_EQ(HttpServer::graphWorkspacesMade(), before + 1);
    }
    HttpServer second(0, 0, "");
    EXPECT_EQ(HttpServer::graphWorkspacesMade(), before + 2);
}

// 1 kHz at -20 dBFS on both channels (sine and cosine), at a rate that puts
// 1 kHz on bin 32 of the 2,048-point block.
TEST(ServerGraphWorkspace, SineAtMinus20DbfsPeaksInItsBinAtItsLevel)
{
    ensureFftSpecs();
    HttpServer server(0, 0, "");
    WebSpectrumAnalyzer& analyzer = *server.graphWorkspace()->analyzer;
    constexpr int n = WebSpectrumAnalyzer::kBlockFrames;
    constexpr double rate = 64000.0;
    constexpr double amplitude = 0.1;
    constexpr int bin = 32;
    const double pi = std::numbers::pi;
    std::vector<double> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = amplitude * std::sin(2 * pi * 1000.0 * i / rate);
        b[i] = amplitude * std::cos(2 * pi * 1000.0 * i / rate);
        analyzer.input()[4 * i] = static_cast<float>(a[i]);
        analyzer.input()[4 * i + 1] = 5.0f;  // not a channel
        analyzer.input()[4 * i + 2] = static_cast<float>(b[i]);
        analyzer.input()[4 * i + 3] = -5.0f;
    }
    analyzer.reset();
    analyzer.analyzeBlock();
    EXPECT_EQ(analyzer.ready(0) + analyzer.ready(1), 2);

    // The taper: the rising half of a Blackman-Nuttall window at both ends.
    std::vector<double> w(n);
    double windowSum = 0.0;
    for (int i = 0; i < n / 2; ++i) {
        const double f = i * 0.5 / 1024;
        w[i] = w[n - 1 - i] = 0.3635819 - 0.4891775 * std::cos(2 * pi * f) +
                              0.1365995 * std::cos(4 * pi * f) - 0.0106411 * std::cos(6 * pi * f);
    }
    for (double v : w) windowSum += v;
    auto dft = [&](const std::vector<double>& x, int k) {
        std::complex<double> s = 0.0;
        for (int i = 0; i < n; ++i) s += x[i] * w[i] * std::polar(1.0, -2 * pi * k * i / n);
        return s;
    };
    const float* spectrum = analyzer.input();
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double>& x = channel == 0 ? a : b;
        int peak = 0;
        double peakMagnitude = 0.0;
        for (int k = 0; k < n / 2; ++k) {
            const double m = std::hypot(spectrum[4 * k + 2 * channel], spectrum[4 * k + 2 * channel + 1]);
            if (m > peakMagnitude) {
                peakMagnitude = m;
                peak = k;
            }
        }
        EXPECT_EQ(peak, bin) << channel;
        const double reference = std::abs(dft(x, bin));
        EXPECT_NEAR(peakMagnitude, reference, 1e-3 * reference) << channel;
        // Scaled by the window's gain, the level of the sine.
        EXPECT_NEAR(20 * std::log10(2 * peakMagnitude / windowSum), -20.0, 0.01) << channel;
    }
}

}  // namespace
}  // namespace velorin
