#include "app/Processor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "codec/NetworkInterfaces.h"
#include "core/RelaxedValue.h"
#include "dsp/DisplayHistory.h"
#include "fm/RdsDefaultTexts.h"
#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"
#include "modules/stages/Agc.h"

namespace velorin {

namespace {

constexpr float kTinyNoiseStep = 3.0517577e-14f;  // 1e-9 / 32768
constexpr float kQuietLevel = 3.0517578e-05f;     // 2^-15
constexpr float kDefaultAgcTarget = 21344.451f;
const char* const kDefaultInstanceName = "velo_rin";

// Bounded append: text is cut at the buffer's end.
void appendText(char* buffer, const char* text)
{
    size_t used = std::strlen(buffer);
    while (used < kProcessorPathSize - 1 && *text != '\0') buffer[used++] = *text++;
    buffer[used] = '\0';
}

// dir + "/" (when dir is not empty) + ("." + name, or the default name).
void instanceBase(char* out, const ProcessorPaths* paths)
{
    out[0] = '\0';
    const char* dir = paths ? paths->directory : "";
    const char* name = paths ? paths->instanceName : "";
    if (dir[0] != '\0') {
        appendText(out, dir);
        appendText(out, "/");
    }
    if (name[0] != '\0') {
        appendText(out, ".");
        appendText(out, name);
    } else {
        appendText(out, kDefaultInstanceName);
    }
}

}  // namespace

void fillTinyNoiseTable(float* table, int32_t* index)
{
    std::srand(0);
    for (int32_t i = 0; i < kTinyNoiseSize; ++i)
        table[i] = static_cast<float>(std::rand() & 0x7fff) * kTinyNoiseStep;
    *index = 0;
}

Processor::Processor()
{
    actionLock.timeoutMs = kActionLockMs;
}

Processor::~Processor() = default;

int32_t Processor::networkInterfaceCount()
{
    return networkInterfaces.refresh();
}

NetworkInterfaceInfo Processor::networkInterface(int32_t index)
{
    NetworkInterfaceInfo info;
    if (index < 0 || index >= networkInterfaces.refresh()) return info;
    const CodecNetworkInterface entry = networkInterfaces.entry(index);
    info.index = entry.index;
    snprintf(info.name, sizeof info.name, "%s", entry.name.c_str());
    snprintf(info.address, sizeof info.address, "%s",
             !entry.ipv4.empty() ? entry.ipv4.c_str() : entry.ipv6.c_str());
    return info;
}

void Processor::onNewDisplayData(int32_t view)
{
    if (displayHistory) displayHistory->fetch(view);
}

bool Processor::lockHigherLevelAction()
{
    return actionLock.lock();
}

void Processor::unlockHigherLevelAction()
{
    actionLock.unlock();
}

void Processor::initPathsAndRdsTexts()
{
    instanceBase(uploadDirectory, paths);
    appendText(uploadDirectory, ".upload/");
    instanceBase(basePath, paths);
    tlsPath[0] = '\0';
    appendText(tlsPath, basePath);
    appendText(tlsPath, ".tls");

    // The default RDS texts, into the generator's template buffers and on
    // to the encoder.
    if (rdsGenerator == nullptr) return;
    RdsSettingsCopy& copy = rdsGenerator->settingsCopy();
    std::snprintf(copy.psTemplate, sizeof copy.psTemplate, "%s", kRdsDefaultPsTemplate);
    std::snprintf(copy.radioTextTemplate, sizeof copy.radioTextTemplate, "%s", kRdsDefaultRadioTextTemplate);
    if (RdsEncoder* encoder = rdsGenerator->encoder()) {
        encoder->setTextTemplate(kRdsTextPs, copy.psTemplate);
        encoder->setTextTemplate(kRdsTextRadioText, copy.radioTextTemplate);
    }
}

void Processor::updateAgcTargetFactor(bool secondOnly)
{
    if (!startupGainWindow.load(std::memory_order_relaxed)) return;
    const float startLevel = settings ? settings->agc.startupInputLevel : 0.0f;
    const float level = startLevel * readField(sw.preAmp);
    const float divisor = level >= kQuietLevel ? level * 32768.0f : 1.0f;
    float target = kDefaultAgcTarget;
    if (settings && settings->agc.engine) target = settings->agc.engine->threshold;
    float factor = 0.01f * target / divisor;
    // Clamped to 0..0.01; a value that is not a number counts as 0.
    if (!(factor > 0.0f)) factor = 0.0f;
    if (factor > 0.01f) factor = 0.01f;
    agcStartupFactor = factor;
    // The AGC modules start from it (the second chain's also when only it is asked for).
    for (int32_t c = secondOnly ? 1 : 0; c < 2; ++c) {
        if (chains[c] && chains[c]->agc) chains[c]->agc->setStartupGain(factor);
    }
}

void Processor::copyStagedSettings()
{
    // The walkers (a client's request) apply the staged values while the
    // frame path reads them: every one is published.
    publishField(appliedLaneCount[0], readField(stagedLaneCount[0]));
    publishField(appliedLaneCount[1], readField(stagedLaneCount[1]));
    publishField(appliedQuality, readField(stagedQuality));
    publishField(pendingReset, uint8_t{1});
    publishField(publishedValue, 0.0f);
    // The threads take a changed entry at their next block or wake-up.
    if (stagedPlacement != nullptr && appliedPlacement != nullptr) {
        for (int32_t i = 0; i < placementEntries; ++i)
            publishAffinitySetting(appliedPlacement[i], stagedPlacement[i]);
    }
}

}  // namespace velorin
