#include "app/ConsoleDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/Application.h"
#include "app/AudioPasses.h"
#include "app/CompositeFileOutput.h"
#include "app/ConsoleDriverPaths.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "app/StopSignals.h"
#include "app/UsageText.h"
#include "app/VerboseSummary.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/AssertLog.h"
#include "core/CpuFeatures.h"
#include "core/VN_Thread.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "model/SettingsFileIo.h"
#include "modules/bs412/LevelHistory.h"
#include "settings/PresetEntry.h"
#include "settings/PresetLibrary.h"
#include "settings/PrintableText.h"

namespace velorin {

namespace {

// Sanitizer builds take everything apart at the end of the run, so that
// their checks see every destructor and report what is left.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFreeAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kFreeAtExit = true;
#else
constexpr bool kFreeAtExit = false;
#endif
#else
constexpr bool kFreeAtExit = false;
#endif

// The model of a finished run, kept for the process exit to take back.
Model* finishedModel = nullptr;

const char* const kEqualsRule =
    "============================================================================\n";

const char* const kStartUpText = "Creating processing objects...";

// A -p option met by the command line's first reading: the answer needs
// the preset library.
constexpr int kNeedsPresetLibrary = 1000;

void eraseStartUpText()
{
    for (int i = 0; i < 30; ++i) fputc('\b', stderr);
    for (int i = 0; i < 31; ++i) fputc(' ', stderr);
    for (int i = 0; i < 31; ++i) fputc('\b', stderr);
}

const char* displayName(const char* name)
{
    return isStandardStream(name) ? nullptr : name;
}

// The name a preset request is shown with: the library entry's display
// name, else the file name part of its path.
void presetDisplayName(Model* model, const PresetRequest& request, char* name, size_t size)
{
    PresetLibrary* library = model != nullptr ? model->presetLibrary : nullptr;
    if (library != nullptr && library->lock()) {
        const PresetEntry* entry = library->findByPath(request.path);
        if (entry != nullptr) {
            snprintf(name, size, "%s", printableText(entry->displayName(), size).c_str());
            library->unlock();
            return;
        }
        library->unlock();
    }
    const char* slash = std::strrchr(request.path, '/');
    snprintf(name, size, "%s", slash != nullptr ? slash + 1 : request.path);
}

}  // namespace

Processor* consoleProcessor = nullptr;

ConsoleDriver::ConsoleDriver() = default;

ConsoleDriver::~ConsoleDriver()
{
    shutDown();
}

int ConsoleDriver::handlePresetOption(void* context, const char* optionAsTyped, const char* value)
{
    ConsoleDriver& driver = *static_cast<ConsoleDriver*>(context);
    Model* model = driver.model_;
    if (model == nullptr || model->presetLibrary == nullptr || model->sublevelTree == nullptr) {
        fputs("The preset library is not available. Aborting.\n", stderr);
        return kExitUsage;
    }
    const bool taken = resolvePresetOption(optionAsTyped, value, *model->presetLibrary, *model->sublevelTree,
                                           driver.requests_, bannerText(), stderr);
    return taken ? -1 : kExitUsage;
}

void ConsoleDriver::startUp(bool quiet)
{
    clearActivityText();
    // No FFT plan is measured here: the kit runs its fixed plans (FFTW's
    // estimated ones where FFTW refuses them). A measured plan is chosen by
    // timing, and two runs (or machines, or a run beside other work) that
    // pick different algorithms round differently, so the output would
    // change with them.
    if (!quiet) fputs(kStartUpText, stderr);
    initProcessing(quiet);
    model_ = new Model();
    ApplicationOptions applicationOptions;
    usableProcessors_ = usableProcessorCount();
    applicationOptions.fileProcessors = usableProcessors_;
    applicationOptions.quiet = quiet ? 1 : 0;
    createApplication(model_, applicationOptions);
    consoleProcessor = model_->processor();
    if (!quiet) eraseStartUpText();
}

int ConsoleDriver::answerWithoutProcessor(int argc, char** argv) const
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) return -1;
    ConsoleOptions scratch;
    CommandLineContext context;
    context.programName = programName_;
    context.presetHandler = [](void*, const char*, const char*) { return kNeedsPresetLibrary; };
    context.out = out;
    int code = parseCommandLine(argc, argv, scratch, context);
    fclose(out);
    if (code == kNeedsPresetLibrary) code = -1;
    if (code >= 0) {
        // As a run that built everything first: the start-up text shown
        // and taken back, then the answer.
        if (!quietOnCommandLine(argc, argv)) {
            fputs(kStartUpText, stderr);
            detectCpu(false);  // its notices
            eraseStartUpText();
        }
        fwrite(text, 1, size, stderr);
    }
    free(text);
    return code;
}

void ConsoleDriver::shutDown()
{
    if (model_ == nullptr) return;
    consoleProcessor = nullptr;
    web_.stop();
    // The blocks still in flight end before the final store walk writes
    // the settings they read: nothing is processed any more.
    if (Processor* processor = model_->processor()) stopFramePath(processor->framework);
    if (!kFreeAtExit) {
        // The end of the program: every thread joined and the settings
        // saved as stop() saves them; freeing the processor, the chain and
        // the tree one by one would only delay the exit, which takes the
        // memory back at once.
        model_->stopThreads();
        finishedModel = model_;
        model_ = nullptr;
        return;
    }
    model_->stop();
    delete model_;
    model_ = nullptr;
    shutdownProcessing();
}

int ConsoleDriver::configure()
{
    const bool quiet = options_.quiet;
    ParSet* parSet = model_->parSet();

    if (!quiet) {
        printBannerAndEmptyLine();
        if (options_.processingRun()) {
            const char* in = displayName(options_.inputName);
            const char* out = displayName(options_.outputName);
            fprintf(stderr, "Converting %s to %s", in != nullptr ? in : "<stdin>",
                    out != nullptr ? out : "<stdout>");
        } else {
            fputs("Skipping processing;\n", stderr);
        }
    }

    // Presets, in command-line order.
    int loaded = 0;
    for (int i = 0; i < requests_.count; ++i) {
        const PresetRequest& request = requests_.requests[i];
        const int section = presetCategorySublevel(request.category);
        char name[PresetRequest::kPathSize];
        presetDisplayName(model_, request, name, sizeof name);
        bool ok = false;
        if (parSet != nullptr) {
            parSet->resetSaveKind(section, ValueCopy::Reference, true, false, 0);
            // Category "All" lists every preset: its load takes every section
            // of the file, not only the configuration page its id names.
            const int loadKind = request.category == 0 ? ID_SAVE_ALLSETTINGS : section;
            ok = parSet->loadSettingsFile(request.kind, request.path, loadKind, options_.veryVerbose, 0);
        }
        if (!ok) {
            fprintf(stderr, "\nLoading preset %s/%s failed. Aborting.\n",
                    presetCategoryName(request.category), name);
            return kExitUsage;
        }
        ++loaded;
        if (!quiet) fprintf(stderr, "\nusing %s preset %s.", presetCategoryName(request.category), name);
    }
    if (!quiet) {
        if (requests_.count == 0) {
            if (options_.settingsName != nullptr && options_.settingsName[0] != 0)
                fprintf(stderr, "\nusing settings from %s", options_.settingsName);
            else
                fputs("\nno preset or VNX file specified, using default settings", stderr);
        }
        fputs("\n\n", stderr);
    }

    // RDS clock time off after presets, unless asked to keep it.
    if (loaded > 0 && !options_.keepClockTime && parSet != nullptr) {
        if (Parameter* clockTime = parSet->parameterById(kRdsClockTimeParameterId))
            clockTime->setFromFloat(0.0f);
        model_->services().storeParametersInSettings(*parSet);
    }

    if (options_.veryVerbose) {
        fputs("VERBOSE INFO:\n", stderr);
        fputs(kEqualsRule, stderr);
    }

    // Settings file.
    if (options_.settingsName != nullptr) {
        const bool ok = options_.settingsName[0] != 0 &&
                        loadProcessorSettings(model_, options_.settingsName, options_.veryVerbose ? 1 : 0,
                                              true) == 1;
        if (!ok) {
            fprintf(stderr, "Error: Settings file %s not loaded, falling back to default preset.\n",
                    options_.settingsName);
            settingsFailed_ = true;
        }
    }

    // Web options.
    Processor* processor = model_->processor();
    if (processor != nullptr) {
        if (options_.webPort > 0) {
            processor->webEnabled = 1;
            processor->webPort = options_.webPort;
        }
        if (options_.allowList != nullptr)
            snprintf(processor->ipAllowList, sizeof processor->ipAllowList, "%s", options_.allowList);
    }

    // Parameters take the values of the settings record.
    if (parSet != nullptr) model_->services().setParametersFromSettings(*parSet);

    if (options_.veryVerbose) {
        fputs(kEqualsRule, stderr);
        fputc('\n', stderr);
    }
    if (options_.verbose) printSummary();
    return -1;
}

void ConsoleDriver::useFileLanes()
{
    Processor* processor = model_->processor();
    if (processor == nullptr) return;
    const int32_t configured = processor->appliedLaneCount[0];
    const int32_t lanes = fileLaneCount(configured);
    if (lanes == configured) return;
    // The lanes overlap while the file is read and written; their count
    // does not follow the processors, so neither do the output bytes.
    processor->stagedLaneCount[0] = lanes;
    processor->appliedLaneCount[0] = lanes;
    processor->updateRequest = 1;
    if (options_.verbose)
        fprintf(stderr, "File processing: %d lanes on %d processors (the CPU preference gives %d).\n", lanes,
                usableProcessors_, configured);
}

void ConsoleDriver::useFilePriorities()
{
    Processor* processor = model_->processor();
    if (processor == nullptr || processor->framework == nullptr) return;
    if (isStandardStream(options_.inputName) && !options_.r128) return;
    processor->framework->useNormalPriorities();
    if (options_.verbose) fputs("File processing: the processing threads run at normal priority.\n", stderr);
}

void ConsoleDriver::useFileDisplays()
{
    Processor* processor = model_->processor();
    if (processor == nullptr || processor->framework == nullptr || processor->webEnabled != 0) return;
    processor->framework->displayReaders = options_.quiet ? DisplayReaders::None
                                                          : DisplayReaders::ConsoleMeters;
    // Without viewers the chains' display taps (the graphs' spectra and
    // waves, the repaired stereo's goniometer) and the level history's
    // display history have no reader: the taps are unlinked and the history
    // is left out, so their pages are never touched. The lanes have not run
    // a block yet.
    for (ProcessingChain* chain : processor->chains) {
        if (chain == nullptr) continue;
        chain->displayLinks.displayTaps = nullptr;
        for (DisplayRing*& ring : chain->displayLinks.pairedRings) ring = nullptr;
        if (chain->levelHistory) chain->levelHistory->leaveDisplayHistoryOut();
    }
}

void ConsoleDriver::useFileLaneModules()
{
    Processor* processor = model_->processor();
    if (processor == nullptr) return;
    const auto stream = [](const char* name) { return name != nullptr && isStandardStream(name); };
    const bool live = processor->webEnabled != 0 || stream(options_.inputName) || stream(options_.outputName);
    for (ProcessingChain* chain : processor->chains) {
        if (chain == nullptr) continue;
        const ProcessorSettings* settings = chain->settings;
        uint8_t modules = live ? 0xff : 0;
        if (settings != nullptr) {
            if (settings->stereoClip[0].enabled != 0 || settings->stereoClip[1].enabled != 0)
                modules |= ChainInstance::kLateClips;
            if (settings->declipper.enabled != 0) modules |= ChainInstance::kLateDeclipper;
            if (settings->dequantizer.enabled != 0) modules |= ChainInstance::kLateDequantizer;
        }
        if (modules != 0) chain->buildPendingLaneModules(modules);
    }
}

void ConsoleDriver::printSummary()
{
    const Processor* processor = model_->processor();
    if (processor == nullptr || processor->settings == nullptr) return;
    SummaryProcessorValues values;
    values.preAmp = processor->sw.preAmp;
    values.postAmp = processor->postAmp;
    values.clipperOn = processor->sw.clipperOn != 0;
    values.clipperDrive = processor->sw.clipperDrive;
    values.bandpassOn = processor->sw.bandpassOn != 0;
    values.widebandAgcStyle = processor->sw.widebandAgcStyle != 0;
    values.lossyEmphasisOn = processor->sw.lossyEmphasisOn != 0;
    values.lossyEmphasisMicroseconds = processor->sw.lossyEmphasisTau;
    printVerboseSummary(*processor->settings, values);
}

int ConsoleDriver::refuseClashingFiles() const
{
    const ConsoleOptions& o = options_;
    const bool run = o.processingRun();
    const char* settings = o.settingsName != nullptr && o.settingsName[0] != 0 ? o.settingsName : nullptr;
    const NamedFile files[] = {
        {"the input file", run ? o.inputName : nullptr, false, STDIN_FILENO},
        {o.settingsOption, settings, false, -1},
        {"the output file", run ? o.outputName : nullptr, true, STDOUT_FILENO},
        {o.exportOption, o.exportName, true, -1},
        {"--mpx", run ? o.compositeName : nullptr, true, -1},
    };
    return refuseFileClashes(files, static_cast<int>(std::size(files)), stderr) ? -1 : kExitUsage;
}

int ConsoleDriver::exportSettings()
{
    if (options_.exportName == nullptr) return -1;
    if (!options_.quiet)
        fprintf(stderr, "Saving current settings%s to %s\n",
                options_.exportWithConfiguration ? "+configuration" : "", options_.exportName);
    if (model_->parSet() != nullptr) model_->services().setParametersFromSettings(*model_->parSet());
    if (!exportProcessorSettings(model_, options_.exportName, 0)) {
        fprintf(stderr, "Error: Settings could not be exported to %s.\n", options_.exportName);
        return kExitOutput;
    }
    return options_.exportOnly() ? kExitSuccess : -1;
}

std::string ConsoleDriver::multiplexRefusal(const Processor* p) const
{
    const ProcessorSettings* s = p ? p->settings : nullptr;
    const bool fmOn = s && p->sw.mpxAvailable && s->fm.enabled;
    // The input's rate as the pass will take it (not known before the run
    // for standard input).
    float rate = options_.sampleRate;
    if (!options_.rateForced) {
        const int64_t given = isStandardStream(options_.inputName)
                                  ? -1
                                  : CompositeFileOutput::waveFileRate(options_.inputName);
        if (given < 0)
            rate = 0.0f;
        else if (given >= kMinSampleRate && given <= kMaxSampleRate)
            rate = static_cast<float>(given);
    }
    return CompositeFileOutput::multiplexRefusal(options_.compositeName, fmOn, rate);
}

int ConsoleDriver::run(int argc, char** argv)
{
    if (argc > 0 && argv[0] != nullptr) programName_ = argv[0];
    // The application's threads start with the stop signals blocked; only
    // this thread takes them (a signal that came meanwhile is taken here).
    installStopSignalHandlers();
    // Help and command-line errors are answered before anything is built.
    if (const int answered = answerWithoutProcessor(argc, argv); answered >= 0) return answered;
    blockStopSignals(true);
    startUp(quietOnCommandLine(argc, argv));
    blockStopSignals(false);

    CommandLineContext context;
    context.programName = programName_;
    context.presetHandler = handlePresetOption;
    context.presetContext = this;
    int code = parseCommandLine(argc, argv, options_, context);
    CompositeFileOutput composite;
    if (code < 0) code = refuseClashingFiles();
    if (code < 0) code = configure();
    if (code < 0) code = exportSettings();
    if (code < 0 && stopSignal() == 0) {
        SampleProcessor* processor = applicationSampleProcessor(model_);
        if (processor == nullptr) {
            fputs("Error: The processor could not be built.\n", stderr);
            shutDown();
            return kExitUsage;
        }
        useFileLanes();
        useFileDisplays();
        useFileLaneModules();
        useFilePriorities();
        // The web server starts once the settings are loaded, dumped and
        // exported and the file pass's lane count is set: its requests then
        // never run beside those walks and writes.
        if (stopSignal() == 0) web_.start(model_);
        if (options_.compositeName != nullptr) {
            // The file is a consumer of the multiplex: the lanes build it
            // as for a high-rate output.
            Processor* p = model_->processor();
            if (p) p->sw.codecForced = 1;
            const char* const runFiles[] = {options_.inputName, options_.outputName};
            if (!composite.open(options_.compositeName, runFiles, 2, multiplexRefusal(p))) code = kExitUsage;
        }
        if (code < 0) {
            AudioPasses passes(*processor, options_);
            code = passes.run();
            // The multiplex of the frames the output file holds: they end
            // at the frame the frame loop read last. (A run that failed or
            // was stopped keeps all it collected.)
            if (options_.compositeName != nullptr && passes.reachedEnd() && code == kExitSuccess) {
                if (Processor* p = model_->processor(); p != nullptr && p->framework != nullptr) {
                    const int64_t end = p->framework->programReadFrame;
                    composite.keepProgrammeSpan(end - passes.framesProcessed(), end);
                }
            }
            // After the last pass (also after a write failure), not after an
            // input or output that could not be opened.
            if (passes.reachedEnd()) {
                if (!options_.quiet) fputs("Done.\n", stderr);
            }
            passes.finishTemporaryFile();
        }
    }
    shutDown();
    // The collect step has stopped: the MPX output gets its last samples.
    if (!composite.finish() && code <= 0) code = kExitOutput;
    // A settings file that could not be loaded fails the run that went on
    // with the defaults; a stop signal ends it with 128 + its number.
    if (code <= 0 && settingsFailed_) code = kExitUsage;
    if (stopSignal() != 0) code = stopExitCode(stopSignal());
    return code;
}

}  // namespace velorin
