#include "app/MessageList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/Application.h"
#include "app/BackgroundThreads.h"
#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "chain/HearSettings.h"
#include "chain/ProcessorSettings.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "params/PQuandorKoekError.h"

namespace velorin {

const char* const kDehummerNotice =
    "The Dehummer's 'Continuous Learning' mode can remove constant sounds (e.g. a driving car) from speech, "
    "but "
    "sounds really bad on music and uses a lot of CPU power. Use it with care.";
const char* const kNoiseGateNotice =
    "The noise gate is removing unusually much, which may result in strange or dull output.";
const char* const kLowInputNotice = "A low input level may result in less consistent output in some presets. "
                                    "Older built-in presets expect peaks "
                                    "between 0 and -6 dB.";

namespace {

int64_t wallClockNanoseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Warning ids of the parameter tree.
enum WarningId : int32_t {
    kWarningLatency = 10430,        // PARAM_WARNING_LATENCY
    kWarningFmQuality = 10429,      // PARAM_WARNING_FM_QUAL
    kWarningBs412 = 10432,          // PARAM_WARNING_BS412
    kWarningPolarStereo = 11003,    // PARAM_WARNING_POLARST
    kWarningFmCalibration = 10434,  // PARAM_WARNING_FMCALIB
    kWarningWebInterface = 10433,   // PARAM_WARNING_WEBINTE
    kWarningPnr = 10706,            // PARAM_WARNING_PNR
    kWarningNoiseGate = 11195,      // PARAM_WARNING_NOISEGA
    kWarningAgc = 11196,            // PARAM_WARNING_AGC
    kWarningLowInput = 11197,       // PARAM_WARNING_LOWINPU
    kWarningBs412Active = 11198,    // PARAM_WARNING_BS412AC
    kWarningHighCpu = 11254,        // PARAM_WARNING_HIGHCPU
    kWarningNormalBuffer = 13046,   // PARAM_WARNING_NORBUFF
    kWarningFmBuffer = 13047,       // PARAM_WARNING_FM_BUFF
    kWarningScheduler = 11700,      // PARAM_WARNING_SCHEDULER
    kWarningControlKey = 11702,     // PARAM_WARNING_CONTROLKE
    kWarningCodec = 11703,          // PARAM_WARNING_CORVEX0
};

// Shows (condition true) or hides the warning of a view, unless its guard
// holds the change back; marks a redraw when the shown byte changes.
void decide(Model* model, int view, int32_t id, bool condition)
{
    ParSet* parSet = model->parSet();
    Parameter* warning = parSet != nullptr ? parSet->parameterById(id) : nullptr;
    if (warning == nullptr || view < 0 || view >= kViewCount) return;
    const bool heldBack = model->services().holdWarningBack(*warning, view, id, condition);
    const uint8_t shown = condition && !heldBack ? 1 : 0;
    if (warning->shownInView[view] != shown) {
        warning->shownInView[view] = shown;
        warning->markRedraw(view, 0);
    }
}

// A value with a last-seen copy: acts when it changed.
template <class T>
bool changed(T& lastSeen, T value)
{
    if (lastSeen == value) return false;
    lastSeen = value;
    return true;
}

bool dontShow(Model* model, int32_t warningId)
{
    return model->services().dontShowWarningValue(*model, warningId) == 4;
}

}  // namespace

void addErrorMessage(Model* model, const char* text, int32_t code)
{
    ParSet* parSet = model != nullptr ? model->parSet() : nullptr;
    Parameter* list = parSet != nullptr ? parSet->parameterById(kMessageListId) : nullptr;
    if (list == nullptr || list->kind != TYPE_QUANDORKOEKERROR) {
        fputs("Could not find PQuandorKoekError parameter\n", stderr);
        return;
    }
    static_cast<PQuandorKoekError*>(list)->post(text, code, wallClockNanoseconds());
}

void checkWarnings(Model* model, int view)
{
    if (model == nullptr) return;
    Processor* p = model->processor();
    if (p == nullptr || p->settings == nullptr) return;
    const ProcessorSettings& s = *p->settings;
    const bool fmAvailable = p->sw.mpxAvailable != 0;
    const bool fmEnabled = s.fm.enabled != 0;

    // Changes since the baseline: these only show.
    if (p->sw.blockOrder < model->lastLatency) decide(model, view, kWarningLatency, true);
    if (fmAvailable && fmEnabled && s.fm.preemphasisOn && s.outputEmphasis.mode >= 0 &&
        !model->lastFmQuality && !s.fm.stereoEncoder && !s.fm.rdsEncoder)
        decide(model, view, kWarningFmQuality, true);
    if (fmAvailable && fmEnabled && s.fm.bs412On && !model->lastBs412)
        decide(model, view, kWarningBs412, true);
    if (p->webEnabled && !model->lastWebInterface) decide(model, view, kWarningWebInterface, true);

    // Last-seen values.
    const DehummerSettings& dehummer = s.dehummer1;
    // The dehummer's learned data does not fit the processing format; hidden
    // while there is no learned data.
    if (!dehummer.dataReady)
        decide(model, view, kWarningPnr, false);
    else if (changed(model->lastPnr, dehummer.instance[0].valid))
        decide(model, view, kWarningPnr, dehummer.instance[0].valid == 0);
    if (!dehummer.enable) {
        model->dehummerNoticePosted = 0;
    } else if (changed(model->dehummerNoticePosted,
                       static_cast<uint8_t>(dehummer.continuousLearning ? 1 : 0)) &&
               dehummer.continuousLearning) {
        addErrorMessage(model, kDehummerNotice, kDehummerNoticeCode);
    }

    const int32_t hearIndex = s.hear.hearIndex;
    const uint8_t hearOn = hearIndex < kHearNone ? 1 : 0;
    if (changed(model->lastHearMode, hearOn)) {
        if (hearOn && model->parSet() != nullptr) {
            if (Parameter* warning = model->parSet()->parameterById(kHearWarningId)) {
                char text[160];
                snprintf(text, sizeof text, "\"Hear\" mode is enabled in %s", hearStageName(hearIndex));
                model->services().setWarningText(*warning, text);
            }
        }
        decide(model, view, kHearWarningId, hearOn != 0);
    }

    if (const LevelMeters* meters = p->levelMeters) {
        if (changed(model->lastNoiseGate, meters->noiseGateFlag.load())) {
            decide(model, view, kWarningNoiseGate, meters->noiseGateFlag.load() != 0);
            if (meters->noiseGateFlag.load() && !dontShow(model, kWarningNoiseGate))
                addErrorMessage(model, kNoiseGateNotice, kNoiseGateNoticeCode);
        }
        if (changed(model->lastAgc, meters->agcFlag.load()))
            decide(model, view, kWarningAgc, meters->agcFlag.load() != 0);
        if (changed(model->lastLowInput, meters->lowInputFlag.load())) {
            decide(model, view, kWarningLowInput, meters->lowInputFlag.load() != 0);
            if (meters->lowInputFlag.load() && !dontShow(model, kWarningLowInput))
                addErrorMessage(model, kLowInputNotice, kLowInputNoticeCode);
        }
        if (changed(model->lastBs412Active, meters->bs412ActiveFlag.load()))
            decide(model, view, kWarningBs412Active, meters->bs412ActiveFlag.load() != 0);
        if (changed(model->lastHighCpu, meters->highCpuFlag.load()))
            decide(model, view, kWarningHighCpu, meters->highCpuFlag.load() != 0);
        if (changed(model->lastNormalBuffer, meters->bufferFlags[0].load()) && meters->bufferFlags[0].load())
            decide(model, view, kWarningNormalBuffer, true);
        if (changed(model->lastFmBuffer, meters->bufferFlags[1].load()) && meters->bufferFlags[1].load())
            decide(model, view, kWarningFmBuffer, true);
        const uint8_t controlKey = meters->controlCounter > 3 ? 1 : 0;
        if (changed(model->lastControlKey, controlKey))
            decide(model, view, kWarningControlKey, controlKey != 0);
    }

    if (const ProcessorSchedule* schedule = applicationSchedule(model)) {
        if (changed(model->lastScheduler, schedule->scheduler.enabled))
            decide(model, view, kWarningScheduler, schedule->scheduler.enabled != 0);
    }

    const uint8_t codecWarning = fmAvailable && fmEnabled && s.codec.enabled && s.codec.version == 0 ? 1 : 0;
    if (changed(model->lastCodecWarning, codecWarning)) decide(model, view, kWarningCodec, codecWarning != 0);

    const PathsRecord* paths = applicationPaths(model);
    updateAutostart(model, p->autostart != 0, p->autostartDelay, paths != nullptr ? paths->instanceName : "",
                    paths != nullptr ? paths->executablePath : "");
}

void updateAutostart(Model* model, bool enabled, float delay, const char* instanceName,
                     const char* executable)
{
    if (model == nullptr) return;
    const uint8_t e = enabled ? 1 : 0;
    const bool differs = e != model->lastAutostart || (e && delay != model->lastAutostartDelay);
    if (differs && !model->skipAutostartUpdate) {
        const char* config = getenv("XDG_CONFIG_HOME");
        char folder[257];
        char file[600];
        if (config == nullptr || config[0] == 0) {
            fputs("Warning: Autostart with Linux not set, system does not appear to support XDG.\n", stderr);
        } else if (snprintf(folder, sizeof folder, "%s/autostart", config) >=
                       static_cast<int>(sizeof folder) ||
                   std::strlen(folder) + std::strlen(instanceName) + 1 > 255) {
            fputs("Warning: Cannot use autostart, too deep directory structure.\n", stderr);
        } else {
            snprintf(file, sizeof file, "%s/%s.desktop", folder, instanceName);
            if (e) {
                mkdir(folder, 0770);
                FILE* out = fopen(file, "w");
                if (out == nullptr || executable == nullptr || executable[0] == 0) {
                    // An entry without the program would start nothing.
                    if (out != nullptr) {
                        fclose(out);
                        unlink(file);
                    }
                    fprintf(stderr, "Warning: Autostart with Linux not set, could not create file %s .\n",
                            file);
                } else {
                    fputs("[Desktop Entry]\n", out);
                    fputs("Type=Application\n", out);
                    fprintf(out, "Exec=\"%s\"", executable);
                    if (delay > 0.0f && delay < 1000.0f)
                        fprintf(out, " -DELAY%.1f", static_cast<double>(delay));
                    fputc('\n', out);
                    fputs("Hidden=false\n", out);
                    fputs("NoDisplay=false\n", out);
                    fputs("X-GNOME-Autostart-enabled=true\n", out);
                    fputs("Name=Quandor Velorin\n", out);
                    fputs("Comment=Start Quandor Velorin at login\n", out);
                    fclose(out);
                }
            } else {
                unlink(file);
            }
        }
    }
    model->lastAutostart = e;
    model->skipAutostartUpdate = 0;
    model->lastAutostartDelay = delay;
}

}  // namespace velorin
