#include "app/Application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "app/ApplicationServices.h"
#include "app/BackgroundThreads.h"
#include "app/CodecRuntime.h"
#include "app/CpuPreferences.h"
#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "app/ProcessorSampleAdapter.h"
#include "app/RdsSync.h"
#include "app/UsageText.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/RelaxedValue.h"
#include "dsp/BlockContract.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/OutputEmphasisFilter.h"
#include "dsp/PhaseRotator.h"
#include "dsp/RmsHistory.h"
#include "dsp/SpectrumShaper.h"
#include "dsp/TiltFilter.h"
#include "dynamics/MultibandDynamics.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "fm/RdsGenerator.h"
#include "fm/StereoEncoder.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterKinds.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/spectral/Dehummer.h"
#include "modules/stereo/StereoReverb.h"
#include "pages/PageBuilders.h"
#include "pages/PageSources.h"
#include "params/PHeading.h"
#include "params/PListManager.h"
#include "params/PPresets.h"
#include "settings/PresetLibrary.h"
#include "settings/SublevelTree.h"

namespace velorin {

const char* const kInstanceName = "velo_rin";
const char* const kCodecKeyFile = ".Corvex.tls";

namespace {

constexpr int kFftWorkRecords = 7;

// The processor's network interfaces, for the pages' interface list.
class ProcessorInterfaces final : public NetworkInterfaceSource {
public:
    Processor* processor = nullptr;
    int32_t count() override { return processor != nullptr ? processor->networkInterfaceCount() : 0; }
    bool interface(int32_t index, char* name, size_t nameSize, char* address, size_t addressSize) override
    {
        if (processor == nullptr) return false;
        const NetworkInterfaceInfo info = processor->networkInterface(index);
        if (info.index < 0) return false;
        snprintf(name, nameSize, "%s", info.name);
        snprintf(address, addressSize, "%s", info.address);
        return true;
    }
};

// What the application keeps per instance beside the model: the paths, the
// processor's schedule and CPU settings, and the objects the processor
// points to that have no owner of their own.
struct ApplicationRecord {
    const Model* model = nullptr;
    PathsRecord paths;
    ProcessorPaths processorPaths;
    ProcessorSchedule schedule;
    CpuPreferenceState cpu;
    FftWorkMemory workMemory[kFftWorkRecords];
    PhaseRotatorSettings phaseSettings;
    TiltFilter* thirdTilt = nullptr;
    RdsSync* rdsSync = nullptr;
    AlignedPtr<RdsGenerator> rdsGenerator;
    AlignedPtr<StereoEncoder> encoder;  // the framework's: the carrier synthesis
    Processor* processor = nullptr;
    std::unique_ptr<SampleProcessor> sampleProcessor;
    // What the parameter tree binds; the tree lives as long as the record.
    ConfigurationSettings configuration;
    ProcessorInterfaces interfaces;
    int32_t scheduleCount = 1;
    int32_t placeCopies[6] = {};
    char languageFolder[PathsRecord::kTextSize] = {};
    PageSources sources;
    // The codec runtime, built when the codec is first switched on (its
    // ring, sender queues and threads cost a run without the codec
    // nothing); kept until the teardown. codecLock serialises its build
    // with the teardown.
    std::mutex codecLock;
    std::unique_ptr<CodecRuntime> codec;
    bool codecAllowed = false;
    bool codecQuiet = false;
    bool codecStopped = false;
};

// Points the page sources at the processor and the record.
void fillPageSources(ApplicationRecord& record, Model* model, const ApplicationOptions& options)
{
    Processor* p = record.processor;
    PageSources& s = record.sources;
    s.model = model;
    s.settings = p->settings;
    s.configuration = &record.configuration;
    s.displayHistory = p->displayHistory;
    s.rdsGenerator = p->rdsGenerator;
    s.versionText = kVersionText;
    s.codecAllowed = options.codecAllowed;
    s.codec = record.codec.get();
    s.sse2 = sseDetected ? 1 : 0;
    record.interfaces.processor = p;
    s.interfaces = &record.interfaces;
    snprintf(record.languageFolder, sizeof record.languageFolder, "%s", record.paths.homeDir);
    s.languageFolder = record.languageFolder[0] != 0 ? record.languageFolder : ".";
    s.fallbackFolder = ".";

    ProcessorFields& f = s.processor;
    f.bypass = &p->bypass;
    f.webEnabled = &p->webEnabled;
    f.webPort = &p->webPort;
    f.allowList = &p->ipAllowList;
    f.keepDeprecated = &p->keepDeprecatedSettings;
    f.hearButtons = &p->sw.hearButtons;
    f.blockOrder = &p->sw.blockOrder;
    f.heavyProcessingLimit = &p->sw.heavyProcessingLimit;
    f.dehummerLocation = &p->sw.dehummerLocation;
    f.fmMode = &p->sw.mpxAvailable;
    f.cpuPreference = &record.cpu.cpuPreference;
    f.throughputChoice = &record.cpu.throughputChoice;
    f.latencyChoice = &record.cpu.latencyChoice;
    f.laneCount = &record.cpu.stagedLaneCount;
    f.workers = &record.cpu.stagedWorkers;
    f.placement = record.cpu.staged;
    PresetScheduler& scheduler = record.schedule.scheduler;
    f.pollEnabled = &record.schedule.watch;
    f.pollPath = &record.schedule.watchedPath;
    f.pollLoadAll = &record.schedule.watchTotal;
    f.scheduleEnabled = &scheduler.enabled;
    f.scheduleLoadAll = &scheduler.loadTotal;
    f.scheduleTimes = scheduler.entryTexts;
    f.scheduleFiles = scheduler.presetPaths;
    f.scheduleTests = scheduler.loadNow;
    f.scheduleActive = &scheduler.chosenIndex;
    f.scheduleCount = &record.scheduleCount;
    f.sse2Switch = &sseOption;
    f.avx2Switch = &avx2Option;
    f.placeCopies = record.placeCopies;
    f.codecDestinations = nullptr;
    f.preAmp = &p->sw.preAmp;
    f.postAmp = &p->postAmp;
    f.clipperOn = &p->sw.clipperOn;
    f.rfLimiter = &p->sw.zezararoze;
    f.compositeClipping = &p->sw.compositeClipping;
    f.clipperDrive = &p->sw.clipperDrive;
    f.loudnessMeasuring = &p->liveLoudness;
    f.widebandAgcStyle = &p->sw.widebandAgcStyle;
    f.allStereo = &p->sw.groupA;
    f.bandpassOn = &p->sw.bandpassOn;
    f.lowPassBeforeProcessing = &p->sw.lowPassBeforeProcessing;
    f.highPassLinearity = &p->sw.blockOrderOverride;
    f.amSignal = &p->sw.amSignal;
    f.amPreemphasis = &p->sw.amPreemphasis;
    f.amPreemphasizeOutput = &p->sw.amPreemphasizeOutput;
    f.amDownmix = &p->sw.amDownmix;
    f.amStereo = &p->sw.amStereo;
    f.amAsymmetry = &p->sw.amAsymmetry;
    f.amAsymmetryDirection = &p->sw.amAsymmetryDirection;
    f.amAsymmetryStrength = &p->sw.amAsymmetryStrength;
    f.amAsymmetryHeadroom = &p->sw.amAsymmetryHeadroom;
    f.lossyEmphasisOn = &p->sw.lossyEmphasisOn;
    f.lossyEmphasisTau = &p->sw.lossyEmphasisTau;
    f.lossyEmphasisFmOn = &p->sw.lossyEmphasisFmOn;
    f.lossyEmphasisFmTau = &p->sw.lossyEmphasisFmTau;
    f.nonFmDrive = &p->sw.nonFmDrive;
    f.limiterOversampling = &p->sw.limiterOversampling;
    f.removeDc = &p->sw.removeDc;
    f.multibandParallel = &p->sw.multibandLink;
    f.multibandCombined = &p->sw.multibandFollow;
    // The displays of the repair and clipping pages read the first lane's
    // objects.
    s.meterHistories = p->displayRecord;
    // The meters that read the level meters' own histories.
    if (DisplayRecord* histories = p->displayRecord) {
        auto history = [&](DisplaySource source, int slot) {
            s.displays[static_cast<int>(source)] = &histories->meters[slot];
        };
        history(DisplaySource::InputLevels, kMeterInputPeak0);
        history(DisplaySource::InputLevelsRight, kMeterInputPeak1);
        history(DisplaySource::OutputLevels, kMeterOutputPeak0);
        history(DisplaySource::OutputLevelsRight, kMeterOutputPeak1);
        history(DisplaySource::MpxPowerMeter, kMeterMpxPower);
        for (int lane = 0; lane < kMeterLanes; ++lane)
            history(static_cast<DisplaySource>(static_cast<int>(DisplaySource::LaneCpuUsage0) + lane),
                    kMeterLaneRatioFirst + lane);
        history(DisplaySource::TotalCpuUsage, kMeterLaneRatioMax);
        history(DisplaySource::GuiCpuUsage, kMeterGuiCpu);
        history(DisplaySource::FmHissMeter, kMeterFmHiss);
        // The FM left and right meters: the composite output's pair.
        history(DisplaySource::FmLeftRightMeters, kMeterCompositePeak0);
        history(DisplaySource::FmRightMeter, kMeterCompositePeak1);
    }
    if (const ProcessingChain* chain = p->chains[0]) {
        s.stereoRepair = chain->stereoProcessors[0].get();
        const ChainInstance* lane = chain->instance(0);
        ClipStage* stage = lane != nullptr && lane->clipper40 ? lane->clipper40->stage(0) : nullptr;
        s.preclipNewData = stage != nullptr ? stage->newDataFlag() : nullptr;
        s.agcWidebandLink = chain->multiband110 ? &chain->multiband110->widebandLinkField() : nullptr;
        s.chainFilterFlag = &chain->nonLinearHighPass;
        s.reverbMirrorDistance = chain->stereoReverb ? &chain->stereoReverb->mirrorDistanceField() : nullptr;
        s.agcContainer = chain->multiband110.get();
        s.multiband1Container = chain->multiband1.get();
        s.multiband2Container = chain->multiband2.get();
        s.naturalDynamicsContainer = chain->naturalDynamics.get();
        s.autoEqContainer = chain->autoEq.get();
        s.multiband1Coupling = chain->multiband1 ? &chain->multiband1->automaticCouplingRows() : nullptr;
        s.multiband2Coupling = chain->multiband2 ? &chain->multiband2->automaticCouplingRows() : nullptr;
        s.dehummerStatusRecord = chain->dehummer ? &chain->dehummer->status() : nullptr;
        s.displays[static_cast<int>(DisplaySource::Bs412Meter)] = chain->levelHistory.get();
    }
}

// The presets list resends its list whenever the library is rescanned.
void presetListChanged(void* context)
{
    auto* model = static_cast<Model*>(context);
    ParSet* parSet = model != nullptr ? model->parSet() : nullptr;
    if (parSet == nullptr) return;
    if (auto* presets = dynamic_cast<PPresets*>(parSet->parameterById(ID_ENUMACTION_PRESETTRESK)))
        presets->markListChanged();
}

ApplicationRecord* records[kModelSlots] = {};

// Bounded appending: at most size - 1 characters, always terminated; a text
// that does not fit is cut.
void appendText(char* destination, int size, const char* source)
{
    size_t used = strnlen(destination, static_cast<size_t>(size));
    while (source != nullptr && *source != 0 && used + 1 < static_cast<size_t>(size))
        destination[used++] = *source++;
    if (used < static_cast<size_t>(size)) destination[used] = 0;
}

void copyText(char* destination, int size, const char* source)
{
    if (size <= 0) return;
    destination[0] = 0;
    appendText(destination, size, source);
}

ApplicationRecord* recordOf(const Model* model)
{
    for (ApplicationRecord* record : records) {
        if (record != nullptr && record->model == model) return record;
    }
    return nullptr;
}

ApplicationRecord* recordOfProcessor(const Processor* processor)
{
    for (ApplicationRecord* record : records) {
        if (record != nullptr && record->processor == processor) return record;
    }
    return nullptr;
}

}  // namespace

void followThreadPlacement(Processor* processor)
{
    const ApplicationRecord* record = recordOfProcessor(processor);
    if (record != nullptr && record->rdsSync != nullptr) record->rdsSync->applyAffinity();
}

namespace {

// Every entry unpinned: CPU 1022, all CPUs in the mask; the web threads'
// entries flagged.
void fillPlacementTables(CpuPreferenceState& cpu)
{
    for (int i = 0; i < kCpuPlacementEntries; ++i) {
        AffinitySetting entry;
        entry.cpu = kAffinityAllCpus;
        entry.mask = 0xFFFFFFFFu;
        entry.flag = (i == kPlacementWebInterface || i == kPlacementWebServer) ? 1 : 0;
        cpu.staged[i] = entry;
        cpu.applied[i] = entry;
    }
}

// The sublevel tree from the parameter tree's creation order: every page
// becomes a node under its group name; a saved setting marks the current page as holding
// settings.
SublevelTree* buildSublevelTree(ParSet& parSet)
{
    SublevelTree* tree = new SublevelTree();
    for (Parameter* entry : parSet.creationOrder) {
        if (entry == nullptr) continue;
        if (entry->kind == TYPE_SUBLEVEL) {
            const int level = parSet.services().sublevelLevel(*entry);
            // The page's group name is what a preset's "Contains" lines name.
            const auto* page = dynamic_cast<const PSublevel*>(entry);
            tree->addPage(entry, entry->id, level, page != nullptr ? page->groupName : nullptr);
        } else if (entry->isSaved()) {
            tree->noteSavedEntry();
        }
    }
    tree->finish();
    return tree;
}

// Frame path first: its threads read everything below. Then every other
// thread: "RdsSync", the RDS generator's text threads (with the generator),
// the chains' workers and the codec runtime's threads, whose logger writes
// what was queued before it ends (a run's last codec lines are kept).
void stopRecordThreads(ApplicationRecord& record)
{
    Processor* p = record.processor;
    if (p == nullptr) return;
    stopFramePath(p->framework);
    stopRdsSync(record.rdsSync);
    p->rdsGenerator = nullptr;
    if (p->framework != nullptr) p->framework->rdsGenerator = nullptr;
    record.rdsGenerator.reset();
    for (ProcessingChain* chain : p->chains) {
        if (chain != nullptr) chain->stopLanes();
    }
    // The codec output is detached first, then its runtime's threads end
    // (the encoder, the sender, the logger after writing what was queued)
    // within the runtime's stop time.
    std::unique_ptr<CodecRuntime> codec;
    {
        std::lock_guard<std::mutex> hold(record.codecLock);
        record.codecStopped = true;
        if (p->framework != nullptr) p->framework->codecFeed.store(nullptr, std::memory_order_release);
        record.sources.codec = nullptr;
        codec = std::move(record.codec);
    }
    CodecRuntime::shutDown(std::move(codec));
}

void destroyRecordProcessor(ApplicationRecord& record)
{
    Processor* p = record.processor;
    if (p == nullptr) return;
    // The threads first, then the display history, the RMS history and the
    // chains; the framework with its lanes goes last of the processing
    // objects.
    stopRecordThreads(record);
    releaseDisplayHistory(p->framework, p->displayHistory);
    delete p->rmsHistory;
    p->rmsHistory = nullptr;
    releaseChain(p->framework, p->chains[0]);
    if (p->chains[1] != nullptr) destroyProcessingChain(p->chains[1]);
    p->chains[1] = nullptr;
    if (p->framework != nullptr) p->framework->encoder = nullptr;
    record.encoder.reset();
    for (TiltFilter*& tilt : p->tiltFilters) {
        delete tilt;
        tilt = nullptr;
    }
    delete record.thirdTilt;
    record.thirdTilt = nullptr;
    delete p->levelMeters;
    p->levelMeters = nullptr;
    freeAligned(p->displayRecord);
    p->displayRecord = nullptr;
    ProcessorSettings::destroy(p->settings);
    p->settings = nullptr;
    releaseFrameWork(p->framework);
    for (FftWorkMemory& memory : record.workMemory) memory.release();
    record.sampleProcessor.reset();
    record.processor = nullptr;
    delete p;
}

}  // namespace

void readExecutablePath(char* path, int size)
{
    path[0] = 0;
    if (size <= 1) return;
    const ssize_t length = readlink("/proc/self/exe", path, static_cast<size_t>(size - 1));
    // A path that does not fit is not given cut short: it would name
    // another file.
    if (length <= 0 || length >= size - 1) {
        path[0] = 0;
        return;
    }
    path[length] = 0;
}

void buildPathsRecord(PathsRecord& paths, const ApplicationOptions& options, bool primary,
                      int32_t instanceIndex)
{
    paths = PathsRecord();
    paths.instanceNumber = primary ? 0 : instanceIndex;
    paths.optionText = options.optionText;
    paths.homeOverride = options.homeOverride;

    const char* home = options.homeOverride != nullptr ? options.homeOverride : getenv("HOME");
    // Without a home there is no settings file (-s still loads one) and no
    // user preset folder: nothing lands in the working directory.
    const bool noHome = (home == nullptr || home[0] == 0) && options.homeOverride == nullptr;
    if (home == nullptr || home[0] == 0)
        fputs(noHome
                  ? "Error: Environment variable HOME is not set. Storing and loading settings may fail: "
                    "no settings file and no user presets are used (-s still loads settings).\n"
                  : "Error: Environment variable HOME is not set. Storing and loading settings may fail.\n",
              stderr);
    if (home != nullptr && home[0] != 0) {
        copyText(paths.homeDir, PathsRecord::kTextSize, home);
        copyText(paths.settingsPath, PathsRecord::kTextSize, home);
        appendText(paths.settingsPath, PathsRecord::kTextSize, "/");
    } else if (options.homeOverride != nullptr) {
        // An empty override names the root folder.
        copyText(paths.settingsPath, PathsRecord::kTextSize, "/");
    }
    if (!noHome) {
        appendText(paths.settingsPath, PathsRecord::kTextSize, kInstanceName);
        copyText(paths.logPath, PathsRecord::kTextSize, paths.settingsPath);
        appendText(paths.logPath, PathsRecord::kTextSize, ".log");
    }
    readExecutablePath(paths.executablePath, PathsRecord::kTextSize);
    paths.codecKeyFile = kCodecKeyFile;
    paths.pathFlag = 1;
}

void instanceBasePath(const PathsRecord& paths, char* path, int size)
{
    path[0] = 0;
    if (paths.homeDir[0] != 0) {
        copyText(path, size, paths.homeDir);
        appendText(path, size, "/");
    }
    if (paths.instanceName != nullptr && paths.instanceName[0] != 0) {
        appendText(path, size, ".");
        appendText(path, size, paths.instanceName);
    } else {
        appendText(path, size, kInstanceName);
    }
}

void presetFolderPath(const PathsRecord& paths, bool primary, int32_t instanceIndex, char* path, int size)
{
    path[0] = 0;
    if (paths.settingsPath[0] == 0) return;  // no home: no user presets
    instanceBasePath(paths, path, size);
    if (!primary) {
        char instance[64];
        snprintf(instance, sizeof instance, ".instances/instance_%03d", instanceIndex + 1);
        appendText(path, size, instance);
    }
    appendText(path, size, ".presets/");
}

void destroyApplicationProcessor(Processor* processor)
{
    ApplicationRecord* record = recordOfProcessor(processor);
    if (record == nullptr) {
        delete processor;
        return;
    }
    destroyRecordProcessor(*record);
    // The instance is gone with its processor.
    for (ApplicationRecord*& slot : records) {
        if (slot == record) slot = nullptr;
    }
    delete record;
}

void stopApplicationProcessorThreads(Processor* processor)
{
    if (ApplicationRecord* record = recordOfProcessor(processor)) stopRecordThreads(*record);
}

int32_t fileLaneCount(int32_t configured)
{
    return configured == 1 ? kMaxFileLanes : configured;
}

namespace {

// The steps of createApplication, in its order.

// A new record in the model's slot (a record left there is taken apart).
ApplicationRecord* newApplicationRecord(Model* model)
{
    // 1.
    model->reset();
    model->buttonContext = nullptr;

    const int32_t slot = model->instanceIndex >= 0 && model->instanceIndex < kModelSlots
                             ? model->instanceIndex
                             : 0;
    if (records[slot] != nullptr) {
        destroyRecordProcessor(*records[slot]);
        delete records[slot];
    }
    ApplicationRecord* record = new ApplicationRecord();
    records[slot] = record;
    record->model = model;
    return record;
}

// The processor with its paths, work memory, construction values and CPU
// choices.
Processor* createRecordProcessor(ApplicationRecord& record, const ApplicationOptions& options, bool primary,
                                 int32_t instanceIndex, Model* model)
{
    // 2. The processor.
    Processor* p = new Processor();
    record.processor = p;
    p->owner = model;

    // 3. Paths.
    buildPathsRecord(record.paths, options, primary, instanceIndex);
    copyText(record.processorPaths.settingsFile, kProcessorPathSize, record.paths.settingsPath);
    copyText(record.processorPaths.directory, kProcessorPathSize, record.paths.homeDir);
    copyText(record.processorPaths.instanceName, kProcessorPathSize, record.paths.instanceName);
    p->paths = &record.processorPaths;

    // 4. and 5. Web defaults are the processor's construction values; the
    // FM/MPX output is available to the primary instance.
    p->sw.mpxAvailable = primary ? 1 : 0;

    // 6. FFT work memory (the first record with its work block).
    for (int i = 0; i < kFftWorkRecords; ++i) record.workMemory[i].allocate(i == 0);

    // 7. Construction values.
    fillTinyNoiseTable(p->tinyNoise, &p->tinyNoiseIndex);
    record.schedule.scheduler.rebuild();

    // 8. CPU choices.
    record.cpu.throughputChoice = defaultCpuThroughputChoice();
    record.cpu.latencyChoice = defaultCpuLatencyChoice();
    record.cpu.cpuPreference = 2;
    return p;
}

// Meters, the placement tables, the framework and the settings record.
void createMetersAndSettings(ApplicationRecord& record, Processor& p, const ApplicationOptions& options)
{
    // 9. Meters and the placement tables (every thread unpinned).
    p.displayRecord = static_cast<DisplayRecord*>(
        allocAligned64Zeroed(static_cast<int32_t>(sizeof(DisplayRecord))));
    resetZeroedMeterHistories(p.displayRecord);
    p.levelMeters = new LevelMeters(p.displayRecord, p.sw.mpxAvailable);
    fillPlacementTables(record.cpu);
    p.stagedPlacement = record.cpu.staged;
    p.appliedPlacement = record.cpu.applied;
    p.placementEntries = kCpuPlacementEntries;

    // 10. The framework with its collect thread.
    p.framework = createFrameWork(&record.cpu.applied[kPlacementCollect]);

    // 11.-13. The settings record with its factory values.
    p.settings = ProcessorSettings::create();
    if (p.settings == nullptr) {
        fputs("Error: The processing settings could not be allocated.\n", stderr);
        exit(1);
    }
    p.settings->setDefaults();

    // The codec runtime is built when the codec is first switched on
    // (startCodecWhenOn); its logger writes to the instance's log folder.
    record.codecAllowed = options.codecAllowed != 0;
    record.codecQuiet = options.quiet != 0;

    // 14. CPU mode.
    record.cpu.cpuMode = 1;
    p.sw.cpuMode = 1;
}

// 17. Output-stage objects of the framework.
void createOutputStage(ApplicationRecord& record, Processor& p)
{
    if (p.framework == nullptr) return;
    FrameWork& fw = *p.framework;
    // Without its storage (the allocator has said why) the output stage
    // runs without the FM calibration and the test signals.
    try {
        fw.spectrumShaper = new SpectrumShaper(&p.settings->fmCalibration, record.workMemory[2]);
        if (!fw.spectrumShaper->prepare(chainBlockSpec())) {
            delete fw.spectrumShaper;
            fw.spectrumShaper = nullptr;
        } else {
            fw.spectrumShaper->reset();
        }
    } catch (const std::bad_alloc&) {
        fw.spectrumShaper = nullptr;
    }
    // On zeroed storage (the framework deletes them as modules): their
    // rows' pages are touched only when the output stage uses them.
    fw.outputEmphasis[0] = OutputEmphasisFilter::create(true, &p.settings->outputEmphasis).release();
    fw.outputEmphasisSettings = static_cast<EmphasisSettings*>(calloc(1, sizeof(EmphasisSettings)));
    if (fw.outputEmphasisSettings != nullptr) {
        new (fw.outputEmphasisSettings) EmphasisSettings();
        fw.outputEmphasisSettings->reset();
        fw.outputEmphasis[1] = OutputEmphasisFilter::create(true, fw.outputEmphasisSettings).release();
    }
    // RC emphasis of the block's own time constant (0: off until set).
    for (OutputEmphasisFilter* filter : fw.outputEmphasis) {
        if (filter != nullptr) {
            filter->setCustomTimeConstant(true);
            filter->setNonPhaseLinear(true);
            filter->setTimeConstantUs(0.0f);
        }
    }
}

// 20. The RDS generator with its encoder (which starts the "RDS Decoder"
// text threads), then its defaults.
void createRdsGenerator(ApplicationRecord& record, Processor& p)
{
    record.rdsGenerator = makeAligned<RdsGenerator>();
    record.rdsGenerator->createEncoder();
    record.rdsGenerator->initDefaults();
    p.rdsGenerator = record.rdsGenerator.get();
}

// The history, tilt filters, displays, staged settings, the multiplex
// encoder, the RDS synchronisation and the texts of the paths.
void createDisplaysAndRdsSync(ApplicationRecord& record, Processor& p)
{
    // 21. History, tilt filters, displays, staged settings.
    p.rmsHistory = new RmsHistory();
    p.rmsHistory->prepare(chainBlockSpec());
    p.rmsHistory->reset();
    p.tiltFilters[0] = new TiltFilter();
    p.tiltFilters[1] = new TiltFilter();
    record.thirdTilt = new TiltFilter();
    for (TiltFilter* tilt : {p.tiltFilters[0], p.tiltFilters[1], record.thirdTilt})
        tilt->prepare(chainBlockSpec());
    p.displayHistory = new DisplayHistory(record.workMemory, &record.phaseSettings);
    p.stagedLaneCount[0] = record.cpu.stagedLaneCount;
    p.copyStagedSettings();
    // The framework's multiplex encoder.
    record.encoder = StereoEncoder::create(record.workMemory[0], record.workMemory[1]);

    // 23. "RdsSync".
    record.rdsSync = startRdsSync(&p, &record.cpu.applied[kPlacementInput]);
    followThreadPlacement(&p);

    // 24.
    p.initPathsAndRdsTexts();
}

// 25. The processing chain, joined to the framework.
void createChain(ApplicationRecord& record, Processor& p, const ApplicationOptions& options)
{
    // A run that processes files leaves the lanes' own modules of stages
    // that are off (dequantizer, declipper, brilliance) out until it knows
    // it needs them (the console driver builds them for a live run or
    // settings that switch one on).
    ProcessingChain* chain = createProcessingChain(record.cpu.applied, false, p.settings, p.displayHistory,
                                                   options.fileProcessors > 0);
    p.chains[0] = chain;
    p.updateAgcTargetFactor(false);  // the AGC starts from the start-up gain
    if (p.framework != nullptr) {
        p.framework->chain = chain;
        p.framework->levelHistory = chain ? chain->levelHistory.get() : nullptr;
        p.framework->encoder = record.encoder.get();
        p.framework->rdsGenerator = record.rdsGenerator.get();
        p.framework->settings = p.settings;
        p.framework->displayHistory = p.displayHistory;
        p.framework->displayRecord = p.displayRecord;
        // A run that processes files knows the lanes its blocks will use:
        // they are built while the parameter tree is.
        if (options.fileProcessors > 0 && chain != nullptr)
            p.framework->buildLanesAhead(fileLaneCount(p.stagedLaneCount[0]));
    }
}

// 26. The sample entry, and the processor attached to the model.
void attachRecordProcessor(ApplicationRecord& record, Processor& p, Model* model)
{
    record.sampleProcessor = std::make_unique<ProcessorSampleAdapter>(p);
    const bool settingsFile = record.paths.settingsPath[0] != 0;
    model->attachProcessor(&p, settingsFile ? &p.settingsSavePending : nullptr,
                           settingsFile ? record.paths.settingsPath : nullptr);
}

// The user preset folder, the preset library, the parameter tree and the
// sublevel tree, then the presets.
void createPresetsAndParameters(ApplicationRecord& record, Model* model, const ApplicationOptions& options,
                                bool primary)
{
    // 27. User preset folder (an existing folder is fine).
    char presetFolder[PathsRecord::kTextSize];
    presetFolderPath(record.paths, primary, model->instanceIndex, presetFolder, sizeof presetFolder);
    if (presetFolder[0] != 0) mkdir(presetFolder, 0770);

    // 28. Preset library.
    model->presetLibrary = new PresetLibrary(model, presetFolder);

    // 29. Parameter tree.
    ParSet* parSet = new ParSet(model);
    model->attachParSet(parSet);
    parSet->hdOutputFlag = &record.processor->hdOutput;
    fillPageSources(record, model, options);
    initParSet(*parSet, record.sources);
    applyListManagerCounts(parSet->creationOrder);
    // The walkers follow the builders' row record; a parameter without a row
    // is refused here, before anything walks the tree.
    try {
        static_cast<ApplicationServices&>(model->services()).prepareWalkers(*parSet);
    } catch (const std::exception& error) {
        fprintf(stderr, "Error: %s\n", error.what());
        throw;
    }
    PresetLibrary::Listener listener;
    listener.listChanged = presetListChanged;
    listener.context = model;
    model->presetLibrary->setListener(listener);
    model->started = 1;

    // 30. Sublevel tree.
    model->sublevelTree = buildSublevelTree(*parSet);

    // 31. and 32. Factory presets, then the user preset folder.
    model->presetLibrary->registerFactoryPresets();
    model->presetLibrary->rescan(nullptr);
}

}  // namespace

void createApplication(Model* model, const ApplicationOptions& options)
{
    if (model == nullptr) return;
    model->setServices(std::make_unique<ApplicationServices>());

    ApplicationRecord* record = newApplicationRecord(model);
    const bool primary = model->isPrimaryInstance != 0;
    Processor* p = createRecordProcessor(*record, options, primary, model->instanceIndex, model);
    createMetersAndSettings(*record, *p, options);
    createOutputStage(*record, *p);
    createRdsGenerator(*record, *p);

    // 18.
    if (model->instanceIndex == 0) setInstanceName(1);

    createDisplaysAndRdsSync(*record, *p);
    createChain(*record, *p, options);
    attachRecordProcessor(*record, *p, model);
    createPresetsAndParameters(*record, model, options, primary);

    // The lanes built meanwhile join the framework before any settings
    // change (the builds read the lanes' settings blocks).
    if (p->framework != nullptr) p->framework->finishLaneBuilds();

    // 33.-35.
    model->mirrorProcessorState();
    model->startAutoSave();
    setModelForInstance(model->instanceIndex, model);
}

const PathsRecord* applicationPaths(const Model* model)
{
    const ApplicationRecord* record = recordOf(model);
    return record != nullptr ? &record->paths : nullptr;
}

SampleProcessor* applicationSampleProcessor(const Model* model)
{
    ApplicationRecord* record = recordOf(model);
    return record != nullptr ? record->sampleProcessor.get() : nullptr;
}

ProcessorSchedule* applicationSchedule(const Model* model)
{
    ApplicationRecord* record = recordOf(model);
    return record != nullptr ? &record->schedule : nullptr;
}

CpuPreferenceState* applicationCpuState(const Model* model)
{
    ApplicationRecord* record = recordOf(model);
    return record != nullptr ? &record->cpu : nullptr;
}

bool startCodecWhenOn(const Model* model)
{
    ApplicationRecord* record = recordOf(model);
    if (record == nullptr || record->processor == nullptr) return false;
    Processor* p = record->processor;
    std::lock_guard<std::mutex> hold(record->codecLock);
    if (record->codec != nullptr) return true;
    if (!record->codecAllowed || record->codecStopped || p->settings == nullptr ||
        readField(p->settings->codec.enabled) == 0)
        return false;
    try {
        record->codec = std::make_unique<CodecRuntime>(record->paths.logPath, p->settings->codec,
                                                       record->codecQuiet);
    } catch (const std::exception& error) {
        fprintf(stderr, "Error: The codec could not be started: %s\n", error.what());
        record->codecAllowed = false;  // said once; the run goes on without it
        return false;
    }
    // What the store walk hands a running codec on a change, it had no
    // runtime to hand to: the settings' stream key and, for the switch
    // that turned the encoder on, a new frame counter.
    // The key is read into a terminated copy: the block stays as stored.
    const CodecDestinationSettings& codec = p->settings->codec;
    char streamKey[sizeof codec.streamKey];
    std::memcpy(streamKey, codec.streamKey, sizeof streamKey);
    streamKey[sizeof streamKey - 1] = '\0';
    if (streamKey[0] != '\0') record->codec->validateAndSetStreamKey(streamKey);
    record->codec->randomizeFrameCounter();
    record->sources.codec = record->codec.get();
    // The lanes take the feed from their next block on; everything it
    // reads was built before it is published.
    if (p->framework != nullptr)
        p->framework->codecFeed.store(&record->codec->feed(), std::memory_order_release);
    return true;
}

}  // namespace velorin
