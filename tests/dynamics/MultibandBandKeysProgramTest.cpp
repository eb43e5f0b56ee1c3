// The per-band keys of Multiband Compressor 1's "Adaptive" and "Digital"
// types reach their band engines: through the program, at Drive 8 on five
// seconds of music, each moves the output, and at its default leaves it.
#include "tests/dynamics/MultibandKeyTable.h"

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
        {"Adaptive - Green line release time", "0.5", "2",
         softGate + bandLines("Adaptive - Green line hold time", "1")},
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
    const std::string burst = bandLines("Fast Attack enabled", "1") +
                              bandLines("Loud burst minimum drop", "1");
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
        // The peak detector's fall-back time, lengthened below the bass
        // detection frequency by the bass power.
        {"Peak smoothing", "10", "0.100000001"},
        {"Peak bass detection", "400", "40", bandLines("Smoothing bass power", "5")},
        {"Smoothing bass power", "5", "0", bandLines("Peak bass detection", "400")},
    };
    expectEachKeyMoves(multiband1("Old"), rows);
}

// The band engines take their records as the walkers leave them: a
// settings file with the digital type's band values beyond their rows (and
// the masters beyond theirs) runs as the same file at the rows' limits, bit
// for bit, and its audio stays finite.
TEST(MultibandBandKeysProgram, DigitalBandValuesBeyondTheirRowsRunAsTheRowsLimits)
{
    struct Limit {
        const char* key;
        const char* below;
        const char* low;
        const char* above;
        const char* high;
    };
    const Limit limits[] = {
        {"Ratio", "0.1", "1", "1e9", "1000"},
        {"Threshold level", "1e-9", "1024", "1e12", "65536"},
        {"Knee", "-10", "0", "1000", "12"},
        {"Attack (time to drop 86% in ms)", "-5", "0.5", "1e9", "5000"},
        {"Release (time to rise 10 dB in ms)", "-5", "0.3125", "1e9", "20000"},
        {"Soft release start", "-1", "0", "1e9", "1000"},
        {"Limit level", "0", "4096", "1e12", "2050000"},
        {"Attack Gamma", "0", "0.5", "1e6", "5"},
        {"Release Gamma", "0", "0.5", "1000", "10"},
        {"Inertia", "-1", "0", "1e9", "2"},
        {"Gass mode", "-5", "0", "5", "1"},
        {"Limiter Maximum Release (time to rise 10 dB in ms)", "-1", "0.001", "1e9", "500"},
        {"Density drive", "0", "0.25", "100", "4"},
        {"Fast Attack Ratio", "0", "1.1", "100", "8"},
        {"Loud burst minimum drop", "0", "1", "100", "16"},
        {"Fast Release speedup", "0", "1", "1e6", "500"},
        {"Limiter attack distortion", "0", "0.002", "1", "0.2"},
    };
    const char* masters[][5] = {{"Density", "0", "0.25", "100", "4"},
                                {"Aggressiveness", "0", "0.1", "1000", "10"},
                                {"Attack multiplier", "0", "0.1", "1e6", "10"},
                                {"Release multiplier", "0", "0.1", "1000", "10"},
                                {"Release Hold multiplier", "0", "0.1", "1e6", "10"}};
    if (!fileExists("mb-limits-in.wav")) writeFloatMusicExcerpt("mb-limits-in.wav", 3 * 44100);
    const std::string section = multiband1("Old") + bandLines("Fast Attack enabled", "1");
    auto output = [](const std::string& name, const std::string& text) {
        writeFile(name + ".vnx", Bytes(text.begin(), text.end()));
        const RunResult r = velorin({"-q", "-s", name + ".vnx", "mb-limits-in.wav", name + ".wav"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        Bytes out = readFile(name + ".wav");
        unlink((name + ".vnx").c_str());
        unlink((name + ".wav").c_str());
        return out;
    };
    const Bytes plain = output("mb-limits-plain", section);
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high ? "above the rows" : "below the rows");
        std::string beyond = section;
        std::string held = section;
        for (const Limit& l : limits) {
            beyond += bandLines(l.key, high ? l.above : l.below);
            held += bandLines(l.key, high ? l.high : l.low);
        }
        for (const auto& m : masters) {
            beyond += std::string(m[0]) + "=" + (high ? m[3] : m[1]) + "\n";
            held += std::string(m[0]) + "=" + (high ? m[4] : m[2]) + "\n";
        }
        const Bytes a = output(high ? "mb-limits-above" : "mb-limits-below", beyond);
        const Bytes b = output(high ? "mb-limits-high" : "mb-limits-low", held);
        ASSERT_GT(a.size(), 44u + 8u * 44100u);
        EXPECT_TRUE(a == b) << "the walkers' held values and the file's give different audio";
        EXPECT_TRUE(allSamplesFinite(a));
        EXPECT_TRUE(a != plain) << "the limits change nothing";
    }
}

// The adaptive loop's overload test ("Vavazadoruvo"), its limiter and the
// container's sudden drop protection of the adaptive types, for both
// compressors.
TEST(MultibandBandKeysProgram, AdaptiveOverloadLimiterAndDropKeysReachTheBands)
{
    const std::string traditional = bandLines("Legacy limiter #", "3");
    const std::string dropProtection = bandLines("Sudden Drop Protection - band #", "1");
    const std::vector<KeyRow> rows = {
        // The overload test speeds the attack up when its speed is faster
        // than the band's own attack.
        {"Adaptive - Vavazadoruvo offset", "2", "1024", bandLines("Adaptive - Vavazadoruvo speed", "0.01")},
        {"Adaptive - Vavazadoruvo speed", "0.01", "5", bandLines("Adaptive - Vavazadoruvo offset", "2")},
        // The limiter of the "Traditional limiter" type.
        {"Adaptive - Limiter offset", "4", "1024", traditional},
        {"Adaptive - Limiter attack speed", "1", "10",
         traditional + bandLines("Adaptive - Limiter offset", "4")},
        {"Adaptive - Limiter release speed", "500", "50",
         traditional + bandLines("Adaptive - Limiter offset", "4")},
        {"Adaptive - Sudden drop speedup", "8", "1", dropProtection},
        {"Sudden drop protection independence", "0", "1",
         dropProtection + bandLines("Adaptive - Sudden drop speedup", "8"), true},
    };
    expectEachKeyMoves(multiband1("Dynamic"), rows);
    expectEachKeyMoves(
        "[Multiband Compressor 5]\nEnabled=1\nCompressor Type=Dynamic (Full)\nNumber of bands=5\nDrive=8\n",
        rows);
}

// The Analog type's band keys that act only while their band compresses
// (its threshold at -30 dB: the factory -6 dB on a band peak is rarely
// reached above the mids) and with the control their step runs under.
TEST(MultibandBandKeysProgram, AnalogBandKeysActWhileTheirBandsCompress)
{
    const std::string compressing = multiband1("New") + bandLines("Threshold level", "1024");
    const std::string dropOn = bandLines("Sudden Drop Protection - band #", "1");
    const std::string rms = bandLines("Detection type", "RMS (real RMS)");
    const std::string gate = bandLines("Release Gate Stop", "8192") + bandLines("Gate level", "8192");
    const std::string drift = gate + bandLines("Release Gate dynamic move to target speed", "0.5") +
                              bandLines("Release Gate maximum move to target speed", "6");
    const std::string narrowGate = bandLines("Release Gate Stop", "16000") +
                                   bandLines("Gate level", "20000") + rms + bandLines("RMS size (ms)", "10");
    const std::string limiting = bandLines("Limit level", "8192");
    const std::vector<KeyRow> rows = {
        {"Sudden Drop Protection - Relative Speedup - band #", "1", "0",
         dropOn + bandLines("Sudden Drop Protection - Threshold - band #", "0.9")},
        {"Sudden Drop Protection - Threshold - band #", "0.9", "0.5",
         dropOn + bandLines("Sudden Drop Protection - Relative Speedup - band #", "1")},
        {"Release Gate target level", "0.125", "0.5", drift},
        // The gate speed smooths the level the gate opens on: it shows with
        // the gate's range inside the band's level, a fast speed and RMS
        // detection (the peak detector's gate follows its level).
        {"Release Gate Speed", "18", "4", narrowGate + bandLines("Release Gate Speed follow RMS", "0")},
        // (Its row starts off: a file without it reads 0.)
        {"Release Gate Speed follow RMS", "1", "0", narrowGate + bandLines("Release Gate Speed", "20")},
        {"RMS^2 release compensation", "3", "1", rms},
        {"RMS^2 attack slowdown above", "1", "12", rms},
        {"Peak mode", "20", "1", rms},
        {"Symmetry: Relative release distance", "0.9", "0.125",
         bandLines("Detection type", "Symmetrical RMS")},
        {"Legacy limiter #", "0", "1", limiting},
        {"Limit before compress", "0", "1", limiting + bandLines("Legacy limiter #", "2")},
        {"Ratio max", "20", "1"},
        // A file without "__UPDATED__" keeps the earlier progressive ratio,
        // which takes the band's ratio as its top and no "Ratio max".
        {"Ratio progressive band # __UPDATED__", "1", "0",
         bandLines("Ratio progressive", "1") + bandLines("Ratio max", "20")},
        {"Max Release Speed", "4.9", "49"},
        {"Channel linking", "0", "32"},
    };
    expectEachKeyMoves(compressing, rows);
}

// Multiband Compressor 2's factory ratio is infinite, which gives the
// limiter's curve whatever the ratio keys say: with a finite ratio they act.
// Its parallel mix with Multiband Compressor 1 runs with the types New and
// Dynamic (Full).
TEST(MultibandBandKeysProgram, Multiband2RatioKeysActWithAFiniteRatioAndItsMixInParallel)
{
    const std::string multiband2 =
        "[Multiband Compressor 5]\nEnabled=1\nCompressor Type=New\nNumber of bands=5\n"
        "Drive=8\n";
    expectEachKeyMoves(multiband2 + bandLines("Threshold level", "1024") + bandLines("Ratio", "6"),
                       {
                           {"Ratio max", "20", "1"},
                           {"Ratio max position", "21.6", "12"},
                           {"Ratio progressive", "1", "0"},
                       });
    expectEachKeyMoves("[Multiband Compressor 3]\nEnabled=1\n" + multiband2,
                       {
                           {"Parallel with Multiband 1", "1", "0", "", true},
                           {"Parallel mix factor", "0.9", "0.5", "Parallel with Multiband 1=1\n", true},
                       });
}

// The old multiband compressor's keys that act only with another of its
// controls: band clipping below the band limits, the equalizer away from
// its flat factory positions, the voice protection above strength 1.
TEST(MultibandBandKeysProgram, OldMultibandKeysActWithTheirControls)
{
    // Every band's clip position at 0.5 but band 3's; each equalizer position +6 dB.
    std::string clipping, clippingButBand3, equalizing;
    for (int b = -1; b <= 8; ++b) {
        const std::string line = "Relative clip position - Band " + std::to_string(b) + "=0.5\n";
        clipping += line;
        if (b != 3) clippingButBand3 += line;
        equalizing += "Equalizer position - Band " + std::to_string(b) + "=2\n";
    }
    const std::vector<KeyRow> rows = {
        {"Clipping enabled", "0", "1", clipping, true},
        {"Relative clip position - Band 3", "0.5", "2", clippingButBand3, true},
        {"Equalizer enabled", "1", "0", equalizing, true},
        {"Equalize after multiband compression", "1", "0", "Equalizer enabled=1\n" + equalizing, true},
        {"Postprocessing enabled", "1", "0", "Flat frequency response enabled=0\n", true},
        {"Channel separation steepness protection enabled", "0", "1",
         "Channel separation steepness (maximum artifact strength)=0.02\n", true},
        {"Voice protection first band", "2", "4", "Voice protection strength=2\n", true},
        {"Voice protection last band", "9", "7", "Voice protection strength=2\n", true},
    };
    expectEachKeyMoves("[Multiband Compressor]\nEnabled=1\n", rows);
}

// A band's own "Density drive" multiplies the compressor's "Density" for
// that band, with every type of both compressors.
TEST(MultibandBandKeysProgram, EachBandsDensityDriveReachesItsBand)
{
    const std::vector<KeyRow> rows = {{"Density drive", "2", "1"}};
    for (const char* type : {"Old", "Dynamic"}) expectEachKeyMoves(multiband1(type), rows);
    for (const char* type : {"New", "Dynamic (Full)"})
        expectEachKeyMoves(std::string("[Multiband Compressor 5]\nEnabled=1\nCompressor Type=") + type +
                               "\nNumber of bands=5\nDrive=8\n",
                           rows);
}

// The Bass EQ's spectrum correction moves at its "Adjust time", as the Auto
// EQ's does.
TEST(MultibandBandKeysProgram, BassEqAdjustTimeReachesItsCorrection)
{
    std::string correcting = "[Spectrum Bass Correction]\nEnabled=1\n";
    correcting += bandLines("Max cut", "-6", 9) + bandLines("Max boost", "6", 9) +
                  bandLines("Effect strength", "0.5", 9);
    expectEachKeyMoves(correcting, {{"Adjust time", "2500", "500", "", true}});
}

}  // namespace velorin
