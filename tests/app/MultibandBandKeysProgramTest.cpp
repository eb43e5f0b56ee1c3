// The per-band keys of Multiband Compressor 1's "Adaptive" and "Digital"
// types reach their band engines: through the program, at Drive 8 on five
// seconds of music, each moves the output, and at its default leaves it.
#include "app/MultibandKeyTable.h"

namespace velorin {

using namespace multiband_key_table;

namespace {

std::string multiband1(const char* type)
{
    return std::string("[Multiband Compressor 3]\nEnabled=1\nCompressor Type=") + type +
           "\nNumber of bands=5\nDrive=8\n";
}

}  // namespace

// The adaptive type runs an AGC engine per band: "Drive" lifts the bands
// into it, so its adaptive controls act on programme that it compresses.
TEST(MultibandBandKeysProgram, AdaptiveBandKeysReachTheBandEngines)
{
    const std::string softGate = bandLines("Adaptive - Green line soft gate", "0.5");
    const std::vector<KeyRow> rows = {
        {"Release (time to rise 10 dB in ms)", "2000", "250"},
        {"Adaptive - Dense audio level adjustment", "2", "1.258900046"},
        {"Adaptive - Dynamic release speed", "0.5", "4"},
        {"Adaptive - Dynamics detection adjustment speed", "4", "1"},
        {"Adaptive - Peak mode", "1", "0"},
        {"Adaptive - Progressive release", "1", "0"},
        {"Adaptive - Ravivi gate", "0.9", "0.251199991"},
        {"Adaptive - S gap filler boost", "0", "4"},
        {"Adaptive - Transition detection time", "4.5", "2.700000048"},
        {"Adaptive - Vavazadoruvo peak mode", "1", "0"},
        {"Adaptive - Weird squaring", "1", "0"},
        {"Adaptive - Green line hard gate", "0.5", "0"},
        {"Adaptive - Green line soft gate", "0.5", "0"},
        // The gate's hold and release act while a dynamic gate is on, its
        // release only with a hold below "infinite".
        {"Adaptive - Green line hold time", "1", "10", softGate},
        {"Adaptive - Green line release time", "0.5", "2", softGate + bandLines("Adaptive - Green line hold time", "1")},
        // The window's shape and centre act with a window.
        {"Adaptive - Square window", "1", "0", bandLines("Window", "6")},
        {"Adaptive - Window center speed", "0.4", "0", bandLines("Window", "6")},
        {"Adaptive - Ravivi escape strength", "0.5", "0", bandLines("Adaptive - Ravivi gate", "0.9")},
    };
    expectEachKeyMoves(multiband1("Dynamic"), rows);
}

// The digital type runs a band engine per band with its kernel's own values.
TEST(MultibandBandKeysProgram, DigitalBandKeysReachTheBandEngines)
{
    const std::string burst = bandLines("Fast Attack enabled", "1") + bandLines("Loud burst minimum drop", "1");
    const std::vector<KeyRow> rows = {
        {"Soft release start", "200", "25"},
        {"Attack Gamma", "3", "1"},
        {"Release Gamma", "5", "1"},
        {"Inertia", "1.5", "0"},
        {"Gass mode", "0.5", "0"},
        // The export shows per-band values here that its band records do not
        // hold (0.0031875 for band 1 reads back as another value): only the
        // move is checked.
        {"Limiter attack distortion", "0.15", nullptr},
        {"Look-ahead time", "2", "0"},
        {"Limiter Maximum Release (time to rise 10 dB in ms)", "5", "70", bandLines("Limit level", "8192")},
        // Loud burst protection acts on a burst: a drop of the fast gain by
        // the minimum drop between two blocks.
        {"Fast Attack enabled", "1", "0", bandLines("Loud burst minimum drop", "1")},
        {"Loud burst minimum drop", "1", "4", bandLines("Fast Attack enabled", "1")},
        {"Fast Attack Ratio", "1.25", "2", burst},
        {"Fast Attack", "0.1", "1.5", burst},
        {"Fast Release speedup", "100", "1", burst},
    };
    expectEachKeyMoves(multiband1("Old"), rows);
}

}  // namespace velorin
