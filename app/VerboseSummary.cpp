#include "app/VerboseSummary.h"

#include <cmath>

#include "chain/ProcessorSettings.h"

namespace velorin {

namespace {

const char* const kRule = "----------------------------------------------------------------------------\n";

const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}

void printBands(FILE* out, const char* label, const MultibandSettings& block)
{
    fputs(label, out);
    if (block.enabled)
        fprintf(out, "ON  %d bands\n", block.bandCount);
    else
        fputs("OFF\n", out);
}

// The AGC that runs behind the switch: its type with its band count, the
// pre-AGC of the multiband types, and the compressor after the AGC, which
// runs behind the legacy type only.
void printAgcKind(FILE* out, const ProcessorSettings& s)
{
    const int32_t type = s.agc.engine->kind;
    const bool legacy = type == 1;
    const int32_t bands = legacy ? s.agc.bandCount : s.agcMultiband.bandCount;
    fprintf(out, "                 type: %s, %d band%s",
            legacy      ? "AGC 1"
            : type == 3 ? "Adaptive"
                        : "AGC 2",
            bands, bands == 1 ? "" : "s");
    if (!legacy) fprintf(out, ", pre-AGC %s", onOff(s.preAgc.preAgcEnabled));
    fputc('\n', out);
    if (s.postAgcSub.enabled) {
        fputs("                 post AGC compressor: ", out);
        if (legacy)
            fprintf(out, "ON  %s\n", s.postAgcSub.kind == 1 ? "Old" : "New");
        else
            fputs("OFF (runs with AGC 1 only)\n", out);
    }
}

}  // namespace

double agcTargetDb(float target)
{
    return (std::log2(static_cast<double>(target) * 2.29621125144e-05) - 1.0) * 6.0;
}

void printVerboseSummary(const ProcessorSettings& s, const SummaryProcessorValues& p, FILE* out)
{
    fputs(kRule, out);
    fprintf(out, "DEHUMMER:       %s\n", onOff(s.dehummer1.enable));
    fprintf(out, "DECLIPPER:      %s\n", onOff(s.declipper.enabled));
    fprintf(out, "DEQUANTIZER:    %s\n", onOff(s.dequantizer.enabled));
    fprintf(out, "DELOSSIFIER:    %s\n", onOff(s.delossifier.enabled));

    fputs("NOISE GATE:     ", out);
    if (s.noiseGate[0].enabled) {
        const NoiseGateLevels& levels = s.noiseGateLevels[0];
        double v[7];
        for (int i = 0; i < 7; ++i) v[i] = static_cast<double>(levels.level[i] * levels.scale);
        fprintf(out, "ON  remove below: %4.1f%% %4.1f%% %4.1f%% %4.1f%% %4.1f%% %4.1f%% %4.1f%%\n", v[0],
                v[1], v[2], v[3], v[4], v[5], v[6]);
    } else {
        fputs("OFF\n", out);
    }

    fprintf(out, "PRE AMP:        x%.2f\n", static_cast<double>(p.preAmp));
    printBands(out, "NAT. DYNAMICS:  ", s.naturalDynamics);
    fprintf(out, "PHASE ROTATION: %s\n", onOff(s.phaseRotation.enabled));
    fprintf(out, "PHASE DELAY:    %s\n", onOff(s.phaseDelay.curve.enabled));
    printBands(out, "AUTO EQ:        ", s.autoEq);

    fputs("AGC:            ", out);
    if (s.agc.engine != nullptr && s.agc.engine->enabled) {
        const float target = s.agc.engine->threshold;
        fprintf(out, "ON  target: %d (%.2f dB RMS)\n", static_cast<int>(target), agcTargetDb(target));
        printAgcKind(out, s);
    } else {
        fputs("OFF\n", out);
    }

    fputs("STEREO:         ", out);
    const StereoProcessorSettings& image = s.stereo[0];
    const StereoProcessorSettings& boost = s.stereo[1];
    if (image.azimuthEnabled && image.azimuthLimit > 0.0f && image.azimuthSpeed > 0.0f)
        fputs("AZIMUTH, ", out);
    else
        fputs("No_AZIMUTH, ", out);
    if (boost.boostEnabled)
        fprintf(out, "BOOST x%.2f <x%.2f %s, ", static_cast<double>(s.oldMultiband.stereoStrength),
                static_cast<double>(s.oldMultiband.stereoMaxIncrease),
                s.reverbProtection.enabled ? "ReverbProtect" : "NoReverbProtect");
    else
        fputs("No_BOOST, ", out);
    fputs(boost.enabled ? "ST.IMAGE\n" : "No_STIMAGE\n", out);

    fprintf(out, "EQUALIZER:      %s\n", onOff(s.mainEqualizer.enabled));
    printBands(out, "BASS EQ:        ", s.bassEq);

    fputs("OLD MULTIBAND:  ", out);
    const OldMultibandSettings& old = s.oldMultiband;
    if (old.enabled) {
        fputs("ON  limit:", out);
        for (int b = 1; b <= 10; ++b) fprintf(out, "%5d", static_cast<int>(old.maxVolume[b]));
        fputc('\n', out);
        if (old.equalizerEnabled && old.equalizeAfter) {
            fputs("                 equalize:", out);
            for (int b = 1; b <= 10; ++b)
                fprintf(out, "%5.2f", static_cast<double>(old.equalizerPosition[b]));
            fputc('\n', out);
        }
    } else {
        fputs("OFF\n", out);
    }

    printBands(out, "MULTIBAND 1:    ", s.multiband1);
    printBands(out, "MULTIBAND 2:    ", s.multiband2);

    fputs("BANDPASS:       ", out);
    if (p.bandpassOn)
        fprintf(out, "ON  %d-%d Hz\n", static_cast<int>(s.bandpass.filter[0].highPassHz),
                static_cast<int>(s.bandpass.filter[0].lowPassHz));
    else
        fputs("OFF\n", out);

    fputs("BASS EFFECTS:   ", out);
    if (s.immersiveBass.enabled) fputs("IMMERSIVE ", out);
    if (s.trueBass.enabled) fputs("TRUEBASS ", out);
    if (s.bassBoost.enabled) fputs("BASSBOOST ", out);
    if (s.legacyBassBoost.enabled) fputs("BASSTARDIZER ", out);
    fputc('\n', out);

    fputs("WIDEBAND COMPR: ", out);
    if (s.widebandCompressor.enabled) {
        fputs("ON  ", out);
        if (p.widebandAgcStyle) {
            const float target = s.stftLimiter.targetLevel;
            fprintf(out, "target: %d (%.2f dB RMS, AGC style)\n", static_cast<int>(target),
                    agcTargetDb(target));
        } else {
            fprintf(out, "x%.2f limit: %d\n", static_cast<double>(s.widebandCompressor.maximumVolume),
                    s.widebandCompressor.threshold);
        }
    } else {
        fputs("OFF\n", out);
    }

    fputs("FINAL LIMITER:  ", out);
    if (s.finalLimiter.enabled)
        fprintf(out, "ON  x%.2f\n", static_cast<double>(s.finalLimiter.preAmp));
    else
        fputs("OFF\n", out);

    fputs("CLIPPER:        ", out);
    if (p.clipperOn)
        fprintf(out, "ON  x%4.2f\n", static_cast<double>(1.0f + p.clipperDrive));
    else
        fputs("OFF\n", out);

    fprintf(out, "HARD LIMIT:     %s\n", onOff(s.hardLimit.enabled));

    fputs("PRE-EMPHASIS:   ", out);
    if (s.fm.preemphasisOn && s.outputEmphasis.mode >= 0)
        fprintf(out, "ON  %s\n", s.outputEmphasis.mode == 0 ? "50us (FM Europe)" : "75us (FM US)");
    else if (p.lossyEmphasisOn)
        fprintf(out, "ON  %dus (lossy compression protection)\n",
                static_cast<int>(p.lossyEmphasisMicroseconds));
    else
        fputs("OFF\n", out);

    fprintf(out, "DE-EMPHASIS:    %s\n", onOff(s.fm.deemphasisOn));
    fprintf(out, "POST AMP:       x%.2f\n", static_cast<double>(p.postAmp));
    fputs(kRule, out);
    fputc('\n', out);
}

}  // namespace velorin
