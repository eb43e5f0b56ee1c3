#include "fm/RdsEncoder.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace velorin {

namespace {

constexpr int32_t kX = -1;                                       // the optional slot of the default order
constexpr int32_t kDefaultOrder[8] = {0, 4, 0, 4, 0, kX, 0, 4};  // 0A 2A 0A 2A 0A X 0A 2A
constexpr int32_t kOptionalGroups[6] = {
    rdsGroupCode(1, false),  rdsGroupCode(3, false),  rdsGroupCode(10, false),
    rdsGroupCode(11, false), rdsGroupCode(14, false), rdsGroupCode(15, false),
};
constexpr int32_t k0A = rdsGroupCode(0, false);
constexpr int32_t k1A = rdsGroupCode(1, false);
constexpr int32_t k4A = rdsGroupCode(4, false);
constexpr int32_t k14B = rdsGroupCode(14, true);
constexpr int32_t k15B = rdsGroupCode(15, true);
constexpr int32_t kSwitchingGroups = 4;

// Which generator serves which group code.
struct CodeRow {
    int32_t code;
    int32_t generator;
};
constexpr CodeRow kCodeRows[] = {
    {rdsGroupCode(0, false), kRdsBasicTuning},   {rdsGroupCode(0, true), kRdsBasicTuning},
    {rdsGroupCode(1, false), kRdsSlowLabelling}, {rdsGroupCode(2, false), kRdsRadioText},
    {rdsGroupCode(3, false), kRdsOda},           {rdsGroupCode(4, false), kRdsClockTime},
    {rdsGroupCode(10, false), kRdsPtyn},         {rdsGroupCode(11, false), kRdsRtPlus},
    {rdsGroupCode(14, false), kRdsEon},          {rdsGroupCode(14, true), kRdsEon},
    {rdsGroupCode(15, false), kRdsLongPs},       {rdsGroupCode(15, true), kRdsBasicTuning},
};

// Bits of the main stream in milliseconds: bits x 1,000 / 1,187.5.
int64_t bitsToMs(int64_t bits)
{
    return bits * 16 / 19;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The wall clock, with the local offset refreshed off the bit clock.
class SystemRdsClock final : public RdsClock {
public:
    SystemRdsClock() { refresh(); }
    int64_t utcMilliseconds() override
    {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    int32_t offsetHalfHours() override { return offset.load(std::memory_order_relaxed); }
    void refresh()
    {
        const time_t now = time(nullptr);
        struct tm local;
        if (localtime_r(&now, &local) != nullptr)
            offset.store(static_cast<int32_t>(local.tm_gmtoff / 1800), std::memory_order_relaxed);
    }

private:
    std::atomic<int32_t> offset{0};
};

SystemRdsClock& systemClock()
{
    static SystemRdsClock clock;
    return clock;
}

}  // namespace

RdsEncoderConfig::RdsEncoderConfig()
{
    for (int16_t& code : afA) code = -1;
    for (int32_t& label : slowLabels) label = -1;
    for (int32_t i = 0; i < kRdsEonItems; ++i) items[i].slot = static_cast<int16_t>(kRdsEonPsnSlots + i);
}

RdsEncoder::RdsEncoder()
    : pending(std::make_unique<RdsEncoderConfig>())
    , active(std::make_unique<RdsEncoderConfig>())
    , previous(std::make_unique<RdsEncoderConfig>())
{
    state.config = active.get();
    auto* basic = new RdsBasicTuningGenerator(state, lists[kRdsTextPs], segments[0]);
    auto* radioText = new RdsRadioTextGenerator(state, lists[kRdsTextRadioText], segments[1]);
    generators[kRdsBasicTuning].reset(basic);
    generators[kRdsSlowLabelling] = std::make_unique<RdsSlowLabellingGenerator>(kRdsSlowLabelling, state);
    generators[kRdsRadioText].reset(radioText);
    generators[kRdsOda] = std::make_unique<RdsOdaGenerator>(state, *radioText);
    generators[kRdsClockTime] = std::make_unique<RdsClockTimeGenerator>(state, clockText);
    generators[kRdsRtPlus] = std::make_unique<RdsRtPlusGenerator>(state, *radioText);
    generators[kRdsPtyn] = std::make_unique<RdsPtynGenerator>(state, lists[kRdsTextPtyn], segments[2]);
    generators[kRdsEon] = std::make_unique<RdsEonGenerator>(kRdsEon, state);
    generators[kRdsRds2Logo] = std::make_unique<Rds2LogoGenerator>(state, logoFiles);
    generators[kRdsLongPs] = std::make_unique<RdsLongPsGenerator>(kRdsLongPs, state);
    std::fill(std::begin(generatorOfCode), std::end(generatorOfCode), -1);
    for (const CodeRow& row : kCodeRows) generatorOfCode[row.code] = row.generator;

    systemClock().refresh();
    for (int32_t kind = 0; kind < kRdsTextKinds; ++kind) {
        RdsTextThread::Work work;
        if (kind == kRdsTextPs || kind == kRdsTextRadioText || kind == kRdsTextPtyn)
            work = [this, kind](const char* text, bool posted) { parseTemplate(kind, text, posted); };
        else if (kind == kRdsTextLogo)
            work = [this](const char*, bool posted) { loadLogo(posted); };
        workers[kind] = std::make_unique<RdsTextThread>(kind, std::move(work));
    }
}

RdsEncoder::~RdsEncoder()
{
    // The workers stop first: nothing hands anything over afterwards.
    for (auto& worker : workers) worker.reset();
}

// ---- Workers ----

void RdsEncoder::parseTemplate(int32_t kind, const char* text, bool posted)
{
    lists[kind].sweep();
    if (kind == kRdsTextPs) {
        static thread_local int32_t wakes = 0;
        if (++wakes % 20 == 0) systemClock().refresh();
    }
    if (!posted) return;
    RdsDuration fallback;
    fallback.bits = static_cast<int64_t>(kind == kRdsTextRadioText ? 10 * kRdsBitsPerSecond
                                                                   : 4 * kRdsBitsPerSecond);
    lists[kind].publish(parseRdsTemplate(text, encoding.load(std::memory_order_relaxed),
                                         kind == kRdsTextRadioText ? 64 : 8, fallback));
}

void RdsEncoder::loadLogo(bool posted)
{
    logoFiles.sweep();
    if (!posted) return;
    int32_t type = 0;
    bool tooLong = false;
    char name[sizeof logoName];
    {
        std::lock_guard<std::mutex> lock(logoMutex);
        type = logoType;
        tooLong = logoNameTooLong;
        std::memcpy(name, logoName, sizeof name);
    }
    std::unique_ptr<Rds2LogoFile> file;
    if (tooLong) {
        file = std::make_unique<Rds2LogoFile>();
        file->type = type;
        file->status = kRds2CannotOpen;
    } else {
        file = loadRds2Logo(type, name);
    }
    if (file->status == kRds2Sending) {
        // A new file (or type) is a new version.
        const int32_t size = static_cast<int32_t>(file->bytes.size());
        const bool same = type == lastLogoType && size == lastLogoSize && lastLogo &&
                          std::memcmp(lastLogo.get(), file->bytes.data(), file->bytes.size()) == 0;
        if (!same) {
            if (lastLogoSize >= 0) logoVersion.store((logoVersion.load() + 1) & 7);
            lastLogo = std::make_unique<uint8_t[]>(file->bytes.size() + 1);
            std::memcpy(lastLogo.get(), file->bytes.data(), file->bytes.size());
            lastLogoSize = size;
            lastLogoType = type;
        }
        file->version = logoVersion.load();
        logoSize.store(size);
    } else {
        logoSize.store(0);
    }
    logoShownType.store(type);
    logoStatus.store(file->status);
    logoFiles.publish(std::move(file));
}

bool RdsEncoder::waitForWorkers(int32_t timeoutMs)
{
    bool idle = true;
    for (auto& worker : workers) idle = worker->waitIdle(timeoutMs) && idle;
    return idle;
}

void RdsEncoder::copyPendingSettings(RdsEncoderConfig& out)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    std::memcpy(static_cast<void*>(&out), pending.get(), sizeof out);
}

void RdsEncoder::templateText(int32_t kind, char* out)
{
    if (kind >= 0 && kind < kRdsTextKinds)
        workers[kind]->lastText(out);
    else
        out[0] = 0;
}

// ---- On air ----

int64_t RdsEncoder::groupCount(int32_t type, int32_t version) const
{
    if (type < 0 || type > 15 || version < 0 || version > 1) return 0;
    return counters[rdsGroupCode(type, version != 0)].load(std::memory_order_relaxed);
}

void RdsEncoder::resetGroupCounters()
{
    for (auto& counter : counters) counter.store(0, std::memory_order_relaxed);
}

void RdsEncoder::setClock(RdsClock* c)
{
    clock.store(c, std::memory_order_release);
}

// ---- The builder ----

uint8_t RdsEncoder::nextBit(int32_t stream, int64_t)
{
    if (stream < 0 || stream >= kRdsStreams) return 0;
    Stream& st = streams[stream];
    if (st.bit >= kRdsGroupBits) {
        if (stream == 0) {
            buildMainGroup();
        } else {
            static_cast<Rds2LogoGenerator&>(*generators[kRdsRds2Logo]).nextBits(stream, st.coded);
        }
        st.bit = 0;
    }
    const int32_t block = st.bit / kRdsBlockBits;
    const int32_t within = st.bit % kRdsBlockBits;
    ++st.bit;
    if (stream == 0) {
        ++mainBits;
        // The group counts once its last bit has gone out.
        if (st.bit == kRdsGroupBits) counters[st.code].fetch_add(1, std::memory_order_relaxed);
    }
    return static_cast<uint8_t>((st.coded[block] >> (kRdsBlockBits - 1 - within)) & 1);
}

void RdsEncoder::takeSettings()
{
    if (pendingVersion.load(std::memory_order_acquire) == activeVersion) return;
    if (!pendingMutex.try_lock()) return;
    std::memcpy(static_cast<void*>(previous.get()), pending.get(), sizeof(RdsEncoderConfig));
    activeVersion = pendingVersion.load(std::memory_order_relaxed);
    pendingMutex.unlock();
    std::swap(active, previous);  // previous now holds the settings of the last group
    const RdsEncoderConfig& c = *active;
    const RdsEncoderConfig& old = *previous;
    state.config = &c;
    for (auto& g : generators) g->settingsChanged(old);

    if (c.sequenceCount != old.sequenceCount ||
        std::memcmp(c.sequence, old.sequence, static_cast<size_t>(c.sequenceCount)) != 0)
        sequencePosition = 0;

    // TA: a switch-on starts the countdown; a change of what is on air
    // sends the switching groups.
    const bool wasOn = state.taOnAir;
    if (c.headers[kRdsBasicTuning].ta && c.taSwitchOns != taSwitchOnsSeen) {
        state.taOnAir = true;
        taEndBit = c.taTimeoutOn
                       ? mainBits + std::llround(static_cast<double>(c.taTimeout) * kRdsBitsPerSecond)
                       : INT64_MAX;
    } else if (!c.headers[kRdsBasicTuning].ta) {
        state.taOnAir = false;
    } else if (state.taOnAir && (c.taTimeoutOn != old.taTimeoutOn || c.taTimeout != old.taTimeout)) {
        taEndBit = c.taTimeoutOn
                       ? mainBits + std::llround(static_cast<double>(c.taTimeout) * kRdsBitsPerSecond)
                       : INT64_MAX;
    }
    taSwitchOnsSeen = c.taSwitchOns;
    if (state.taOnAir != wasOn) fastSwitchingLeft = kSwitchingGroups;
}

void RdsEncoder::buildMainGroup()
{
    takeSettings();
    RdsClock* c = clock.load(std::memory_order_acquire);
    RdsClock* reader = c ? c : &systemClock();
    if (!clockStarted || c != clockInUse) {
        clockInUse = c;
        originMs = reader->utcMilliseconds() - bitsToMs(mainBits);
        clockStarted = true;
    }
    state.groupStartBit = mainBits;
    state.utcMs = originMs + bitsToMs(mainBits);
    state.offsetHalfHours = reader->offsetHalfHours();
    const int64_t localSeconds = floorDiv(state.utcMs, 1000) +
                                 1800 * static_cast<int64_t>(state.offsetHalfHours);
    const int64_t secondOfDay = localSeconds - floorDiv(localSeconds, 86400) * 86400;
    state.local.hour = static_cast<int32_t>(secondOfDay / 3600);
    state.local.minute = static_cast<int32_t>(secondOfDay / 60 % 60);
    state.local.second = static_cast<int32_t>(secondOfDay % 60);
    state.stereo = stereoFlag.load(std::memory_order_relaxed) != 0;

    if (state.taOnAir && mainBits >= taEndBit) {
        state.taOnAir = false;
        fastSwitchingLeft = kSwitchingGroups;
    }
    taOnAir.store(state.taOnAir ? 1 : 0, std::memory_order_relaxed);
    onAirPi.store(state.config->headers[kRdsBasicTuning].pi, std::memory_order_relaxed);

    for (auto& g : generators) g->tick();
    const int32_t code = chooseGroup();
    RdsGroup group;
    generators[generatorOfCode[code]]->build(code, group);
    rdsCodeGroup(group, streams[0].coded);
    streams[0].code = code;
}

bool RdsEncoder::has(int32_t code) const
{
    const int32_t g = code >= 0 && code < kRdsGroupCodes ? generatorOfCode[code] : -1;
    return g >= 0 && generators[g]->hasGroup(code);
}

int32_t RdsEncoder::chooseGroup()
{
    if (static_cast<RdsClockTimeGenerator&>(*generators[kRdsClockTime]).due()) return k4A;
    if (static_cast<RdsBasicTuningGenerator&>(*generators[kRdsBasicTuning]).screenChanged()) return k0A;
    if (static_cast<RdsSlowLabellingGenerator&>(*generators[kRdsSlowLabelling]).owesPinGroups()) return k1A;
    if (fastSwitchingLeft > 0) {
        --fastSwitchingLeft;
        return k15B;
    }
    if (has(k14B)) return k14B;
    const RdsEncoderConfig& c = *state.config;
    while (followerHead >= 0 && followerPosition < c.followerCount[followerHead]) {
        const int32_t code = c.followers[followerHead][followerPosition++];
        if (has(code)) return code;
    }
    followerHead = -1;
    const int32_t code = nextFromOrder();
    if (c.followerCount[code] > 0) {
        followerHead = code;
        followerPosition = 0;
    }
    return code;
}

int32_t RdsEncoder::nextFromOrder()
{
    const RdsEncoderConfig& c = *state.config;
    if (c.sequenceOn && c.sequenceCount > 0) {
        for (int32_t tries = 0; tries < c.sequenceCount; ++tries) {
            const int32_t code = c.sequence[sequencePosition];
            sequencePosition = (sequencePosition + 1) % c.sequenceCount;
            if (has(code)) return code;
        }
        return k0A;
    }
    for (int32_t tries = 0; tries < 8; ++tries) {
        const int32_t slot = kDefaultOrder[patternPosition];
        patternPosition = (patternPosition + 1) % 8;
        if (slot != kX) {
            if (has(slot)) return slot;
            continue;
        }
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t code = kOptionalGroups[(rotation + k) % 6];
            if (has(code)) {
                rotation = (rotation + k + 1) % 6;
                return code;
            }
        }
    }
    return k0A;
}

}  // namespace velorin
