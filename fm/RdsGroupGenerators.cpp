#include "fm/RdsGroupGenerators.h"

#include <algorithm>
#include <cstring>

namespace velorin {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kEndOfText = 0x0D;
constexpr uint16_t kRtPlusAid = 0x4BD7;
constexpr int32_t kRtPlusGroup = rdsGroupCode(11, false);
constexpr int64_t kModifiedJulianEpoch = 40587;  // 1970-01-01

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Year, month, day of a day count since 1970-01-01.
void civilDate(int64_t days, int32_t* year, int32_t* month, int32_t* day)
{
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    *month = static_cast<int32_t>(m);
    *day = static_cast<int32_t>(d);
}

// Decimal digits of v (v >= 0), zero-padded to `digits`.
int32_t putNumber(uint8_t* out, int32_t v, int32_t digits)
{
    for (int32_t k = digits - 1; k >= 0; --k) {
        out[k] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    }
    return digits;
}

// "%04d-%02d-%02d %02d:%02d UTC%+03d:%02d" of the local time.
int32_t formatClockTime(uint8_t* out, int64_t localMinutes, int32_t offsetHalfHours)
{
    const int64_t days = floorDiv(localMinutes, 1440);
    const int32_t minuteOfDay = static_cast<int32_t>(localMinutes - days * 1440);
    int32_t year = 0, month = 0, day = 0;
    civilDate(days, &year, &month, &day);
    int32_t n = 0;
    n += putNumber(out + n, std::clamp(year, 0, 9999), 4);
    out[n++] = '-';
    n += putNumber(out + n, month, 2);
    out[n++] = '-';
    n += putNumber(out + n, day, 2);
    out[n++] = ' ';
    n += putNumber(out + n, minuteOfDay / 60, 2);
    out[n++] = ':';
    n += putNumber(out + n, minuteOfDay % 60, 2);
    const int32_t hours = offsetHalfHours / 2;
    out[n++] = ' ';
    out[n++] = 'U';
    out[n++] = 'T';
    out[n++] = 'C';
    out[n++] = hours < 0 ? '-' : '+';
    n += putNumber(out + n, hours < 0 ? -hours : hours, 2);
    out[n++] = ':';
    n += putNumber(out + n, (offsetHalfHours % 2 != 0) ? 30 : 0, 2);
    return n;
}

uint16_t pair(uint8_t a, uint8_t b)
{
    return static_cast<uint16_t>((a << 8) | b);
}

}  // namespace

// ---- Screen rotation ----

RdsScreenRotation::RdsScreenRotation(int32_t width, bool padded, RdsHandOver<RdsTextList>& source,
                                     RdsTextSegments& onAir)
    : width(width)
    , padded(padded)
    , source(source)
    , onAir(onAir)
{}

RdsScreenRotation::~RdsScreenRotation()
{
    delete list;
}

bool RdsScreenRotation::due(const RdsBuilderState& s) const
{
    if (list == nullptr) return false;
    if (duration.bits > 0) return s.groupStartBit >= deadline;
    return transmissions >= duration.transmissions;
}

bool RdsScreenRotation::advance(const RdsBuilderState& s)
{
    RdsTextList* taken = source.take(list);
    if (taken != list) {
        list = taken;
        entry = 0;
        position = 1;
        return show(s, s.groupStartBit);
    }
    if (list == nullptr) {
        // Nothing parsed yet: one blank screen.
        if (screenLength == 0) return show(s, s.groupStartBit);
        return false;
    }
    if (!due(s)) return false;
    // Timed screens follow one another on their own schedule; a screen far
    // behind it starts afresh.
    int64_t start = duration.bits > 0 ? deadline : s.groupStartBit;
    const RdsTextEntry& current = list->entries[static_cast<size_t>(entry)];
    if (current.scroll && position < positions) {
        ++position;
    } else {
        entry = (entry + 1) % static_cast<int32_t>(list->entries.size());
        position = 1;
    }
    return show(s, start);
}

bool RdsScreenRotation::show(const RdsBuilderState& s, int64_t start)
{
    uint8_t next[RdsTextSegments::kCapacity];
    int32_t n = 0;
    links = 0;
    if (list == nullptr || list->entries.empty()) {
        next[n++] = kBlank;
        duration = RdsDuration();
        duration.transmissions = 1;
    } else {
        const RdsTextEntry& e = list->entries[static_cast<size_t>(entry)];
        if (e.scroll) {
            if (position == 1) {
                sourceLength = renderRdsEntry(*list, e, s.local, scrollSource, kRdsMaxRendered);
                positions = std::max(1, sourceLength - width + 1);
            }
            const int32_t from = position - 1;
            n = std::clamp(sourceLength - from, 0, width);
            std::memcpy(next, scrollSource + from, static_cast<size_t>(n));
            duration = rdsScrollDuration(*list, e, position, positions);
        } else {
            n = renderRdsEntry(*list, e, s.local, next, width, screenLinks, &links);
            duration = e.duration;
        }
        if (n == 0) next[n++] = kBlank;
    }
    if (padded) {
        while (n < width) next[n++] = kBlank;
    }
    // Drop links that fall outside the screen.
    int32_t kept = 0;
    for (int32_t k = 0; k < links; ++k) {
        RdsLink l = screenLinks[k];
        l.length = std::min(l.length, n - l.start);
        if (l.start < n && l.length > 0) screenLinks[kept++] = l;
    }
    links = kept;

    if (duration.bits > 0 && start + duration.bits <= s.groupStartBit) start = s.groupStartBit;
    deadline = start + duration.bits;
    transmissions = 0;
    const bool changed = n != screenLength || std::memcmp(next, screen, static_cast<size_t>(n)) != 0;
    if (changed) {
        std::memcpy(screen, next, static_cast<size_t>(n));
        screenLength = n;
        onAir.publish(screen, screenLength);
    }
    return changed;
}

// ---- Generator base ----

uint16_t RdsGroupGenerator::block2(int32_t code) const
{
    const RdsGroupHeader& h = header();
    return static_cast<uint16_t>(((code >> 1) << 12) | ((code & 1) << 11) | ((h.tp & 1) << 10) |
                                 ((h.pty & 31) << 5));
}

void RdsGroupGenerator::start(int32_t code, RdsGroup& group) const
{
    group.kind = (code & 1) ? RdsGroup::Kind::B : RdsGroup::Kind::A;
    group.blocks[0] = header().pi;
    group.blocks[1] = block2(code);
    group.blocks[2] = (code & 1) ? header().pi : 0;
    group.blocks[3] = 0;
}

// ---- 0A/0B, 15B ----

RdsBasicTuningGenerator::RdsBasicTuningGenerator(RdsBuilderState& state, RdsHandOver<RdsTextList>& source,
                                                 RdsTextSegments& onAir)
    : RdsGroupGenerator(kRdsBasicTuning, state)
    , ps(8, true, source, onAir)
{
    af[0] = 224;
    af[1] = 205;
    afBytes = 2;
}

bool RdsBasicTuningGenerator::hasGroup(int32_t code) const
{
    return code == rdsGroupCode(0, false) || code == rdsGroupCode(0, true) || code == rdsGroupCode(15, true);
}

void RdsBasicTuningGenerator::tick()
{
    changed = ps.advance(s);
    if (changed) segment = 0;
}

uint16_t RdsBasicTuningGenerator::decoderBits(int32_t seg) const
{
    const RdsGroupHeader& h = header();
    switch (seg) {
    case 0: return h.dynamicPty & 1;
    case 1: return h.compressed & 1;
    case 2: return h.artificialHead & 1;
    default: return s.stereo ? 1 : 0;
    }
}

void RdsBasicTuningGenerator::build(int32_t code, RdsGroup& group)
{
    start(code, group);
    const bool fastSwitching = code == rdsGroupCode(15, true);
    const int32_t seg = fastSwitching ? switchSegment : segment;
    group.blocks[1] |= static_cast<uint16_t>(((s.taOnAir ? 1 : 0) << 4) | ((header().music & 1) << 3) |
                                             (decoderBits(seg) << 2) | seg);
    if (fastSwitching) {
        group.blocks[3] = group.blocks[1];
        switchSegment = (switchSegment + 1) & 3;
        return;
    }
    if (code == rdsGroupCode(0, false)) {
        const int32_t pairs = std::max(afBytes / 2, 1);
        afPosition %= pairs;
        group.blocks[2] = pair(af[2 * afPosition], af[2 * afPosition + 1]);
        afPosition = (afPosition + 1) % pairs;
    }
    group.blocks[3] = pair(ps.text()[2 * seg], ps.text()[2 * seg + 1]);
    segment = (segment + 1) & 3;
    if (segment == 0) ps.countTransmission();
}

void RdsBasicTuningGenerator::settingsChanged(const RdsEncoderConfig& old)
{
    const RdsEncoderConfig& c = *s.config;
    if (old.afMethod != c.afMethod || old.afBTuning != c.afBTuning ||
        std::memcmp(old.afA, c.afA, sizeof c.afA) != 0 || std::memcmp(old.afB, c.afB, sizeof c.afB) != 0)
        buildAfList();
}

void RdsBasicTuningGenerator::buildAfList()
{
    const RdsEncoderConfig& c = *s.config;
    afBytes = 0;
    afPosition = 0;
    auto push = [this](int32_t b) {
        if (afBytes < kMaxAfBytes) af[afBytes++] = static_cast<uint8_t>(b);
    };
    // Method B: the tuning frequency, then per alternative a pair in
    // ascending order (same programme) or descending (regional).
    auto listB = [&](int32_t tuning, const RdsAfBList& list) {
        if (tuning < 1 || tuning >= kRdsAfFmCodes) return;
        int32_t codes[12];
        bool regional[12];
        int32_t pairs = 0;
        for (int32_t f = 1; f < kRdsAfFmCodes && pairs < 12; ++f) {
            if (f == tuning || !(list.flag(0, f) || list.flag(1, f))) continue;
            codes[pairs] = f;
            regional[pairs] = !list.flag(0, f);
            ++pairs;
        }
        push(224 + 1 + 2 * pairs);
        push(tuning);
        for (int32_t k = 0; k < pairs; ++k) {
            const int32_t lo = std::min(tuning, codes[k]);
            const int32_t hi = std::max(tuning, codes[k]);
            push(regional[k] ? hi : lo);
            push(regional[k] ? lo : hi);
        }
    };
    if (c.afMethod == 0) {
        int32_t fm[kRdsAfAEntries];
        int32_t lfmf[kRdsAfAEntries];
        int32_t nf = 0;
        int32_t nl = 0;
        for (int16_t code : c.afA) {
            if (code >= 1 && code < kRdsAfFmCodes)
                fm[nf++] = code;
            else if (code >= kRdsAfFmCodes && code <= kRdsAfMaxCode)
                lfmf[nl++] = code;
        }
        if (nf + nl > 0) {
            push(224 + nf + nl);
            for (int32_t k = 0; k < nf; ++k) push(fm[k]);
            // An LF/MF frequency follows the filler 250 in a pair of its own.
            for (int32_t k = 0; k < nl; ++k) {
                if (afBytes & 1) push(205);
                push(250);
                push(lfmf[k] - 204);
            }
        }
    } else {
        // The transmitter's own list (its tuning frequency with the same
        // programme and regional flags) goes first; "B with multiple lists"
        // (the only method B the settings offer) adds the lists of the
        // other transmitters after it.
        listB(c.afBTuning, c.afB[0]);
        if (c.afMethod == 2)
            for (int32_t k = 1; k <= kRdsAfBMultipleLists; ++k) listB(c.afB[k].tuning, c.afB[k]);
    }
    if (afBytes == 0) push(224);
    if (afBytes & 1) push(205);
}

// ---- 1A ----

bool RdsSlowLabellingGenerator::hasGroup(int32_t) const
{
    const RdsEncoderConfig& c = *s.config;
    return pinRepeats > 0 || c.pin >= 0 || c.slowLabels[0] >= 0 || c.slowLabels[3] >= 0 ||
           c.slowLabels[7] >= 0;
}

void RdsSlowLabellingGenerator::build(int32_t code, RdsGroup& group)
{
    const RdsEncoderConfig& c = *s.config;
    start(code, group);
    static constexpr int32_t kVariants[3] = {0, 3, 7};
    int32_t variant = 0;
    int32_t label = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t v = kVariants[(variantTurn + k) % 3];
        if (c.slowLabels[v] >= 0) {
            variant = v;
            label = c.slowLabels[v];
            variantTurn = (variantTurn + k + 1) % 3;
            break;
        }
    }
    group.blocks[2] = static_cast<uint16_t>((variant << 12) | (label & (variant == 0 ? 0xFF : 0xFFF)));
    group.blocks[3] = static_cast<uint16_t>(c.pin >= 0 ? c.pin : 0);
    if (pinRepeats > 0) --pinRepeats;
}

void RdsSlowLabellingGenerator::settingsChanged(const RdsEncoderConfig& old)
{
    if (old.pin != s.config->pin) pinRepeats = 4;
}

// ---- 2A ----

RdsRadioTextGenerator::RdsRadioTextGenerator(RdsBuilderState& state, RdsHandOver<RdsTextList>& source,
                                             RdsTextSegments& onAir)
    : RdsGroupGenerator(kRdsRadioText, state)
    , rt(64, false, source, onAir)
{}

bool RdsRadioTextGenerator::hasGroup(int32_t) const
{
    return s.config->radioTextOn != 0;
}

void RdsRadioTextGenerator::tick()
{
    if (rt.advance(s)) {
        ab ^= 1;
        segment = 0;
        if (rt.linkCount() > 0) toggle ^= 1;
    }
}

void RdsRadioTextGenerator::build(int32_t code, RdsGroup& group)
{
    start(code, group);
    const int32_t n = rt.length();
    const int32_t segments = n < 64 ? n / 4 + 1 : 16;
    if (segment >= segments) segment = 0;
    uint8_t c[4];
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t i = 4 * segment + k;
        c[k] = i < n ? rt.text()[i] : (i == n ? kEndOfText : kBlank);
    }
    group.blocks[1] |= static_cast<uint16_t>((ab << 4) | segment);
    group.blocks[2] = pair(c[0], c[1]);
    group.blocks[3] = pair(c[2], c[3]);
    if (++segment >= segments) {
        segment = 0;
        rt.countTransmission();
    }
}

// ---- 3A ----

bool RdsOdaGenerator::hasGroup(int32_t) const
{
    return s.config->radioTextOn && rt.hasLinks();
}

void RdsOdaGenerator::build(int32_t code, RdsGroup& group)
{
    start(code, group);
    group.blocks[1] |= static_cast<uint16_t>(kRtPlusGroup);
    group.blocks[2] = 0;
    group.blocks[3] = kRtPlusAid;
}

// ---- 4A ----

bool RdsClockTimeGenerator::due() const
{
    return s.config->clockTimeOn && floorDiv(s.utcMs, 60000) != lastMinute;
}

bool RdsClockTimeGenerator::hasGroup(int32_t) const
{
    return due();
}

void RdsClockTimeGenerator::build(int32_t code, RdsGroup& group)
{
    start(code, group);
    const int64_t minutes = floorDiv(s.utcMs, 60000);
    lastMinute = minutes;
    const int64_t days = floorDiv(minutes, 1440);
    const int32_t minuteOfDay = static_cast<int32_t>(minutes - days * 1440);
    const int32_t hour = minuteOfDay / 60;
    const int32_t minute = minuteOfDay % 60;
    const uint32_t mjd = static_cast<uint32_t>(days + kModifiedJulianEpoch) & 0x1FFFF;
    const int32_t offset = std::clamp(s.offsetHalfHours, -31, 31);
    group.blocks[1] |= static_cast<uint16_t>((mjd >> 15) & 3);
    group.blocks[2] = static_cast<uint16_t>(((mjd & 0x7FFF) << 1) | (hour >> 4));
    group.blocks[3] = static_cast<uint16_t>(((hour & 15) << 12) | (minute << 6) |
                                            ((offset < 0 ? 1 : 0) << 5) | (offset < 0 ? -offset : offset));
    uint8_t text[40];
    const int32_t n = formatClockTime(text, minutes + 30 * static_cast<int64_t>(offset), offset);
    this->text.publish(text, n);
}

// ---- 11A ----

bool RdsRtPlusGenerator::hasGroup(int32_t) const
{
    return s.config->radioTextOn && rt.hasLinks();
}

void RdsRtPlusGenerator::build(int32_t code, RdsGroup& group)
{
    start(code, group);
    const RdsScreenRotation& r = rt.rotation();
    uint32_t type[2] = {0, 0};
    uint32_t begin[2] = {0, 0};
    uint32_t extra[2] = {0, 0};
    for (int32_t k = 0; k < r.linkCount() && k < 2; ++k) {
        const RdsLink& l = r.link(k);
        const int32_t maxExtra = k == 0 ? 63 : 31;
        if (l.start > 63 || l.length < 1) continue;
        type[k] = l.contentType & 63;
        begin[k] = static_cast<uint32_t>(l.start);
        extra[k] = static_cast<uint32_t>(std::min(l.length - 1, maxExtra));
    }
    const uint32_t running = r.linkCount() > 0 ? 1 : 0;
    group.blocks[1] |= static_cast<uint16_t>((rt.itemToggle() << 4) | (running << 3) | (type[0] >> 3));
    group.blocks[2] = static_cast<uint16_t>(((type[0] & 7) << 13) | (begin[0] << 7) | (extra[0] << 1) |
                                            (type[1] >> 5));
    group.blocks[3] = static_cast<uint16_t>(((type[1] & 31) << 11) | (begin[1] << 5) | extra[1]);
}

// ---- 10A ----

RdsPtynGenerator::RdsPtynGenerator(RdsBuilderState& state, RdsHandOver<RdsTextList>& source,
                                   RdsTextSegments& onAir)
    : RdsGroupGenerator(kRdsPtyn, state)
    , ptyn(8, true, source, onAir)
{}

bool RdsPtynGenerator::hasGroup(int32_t) const
{
    return s.config->ptynOn != 0;
}

void RdsPtynGenerator::tick()
{
    if (ptyn.advance(s)) {
        ab ^= 1;
        segment = 0;
    }
}

void RdsPtynGenerator::build(int32_t code, RdsGroup& group)
{
    start(code, group);
    const uint8_t* t = ptyn.text();
    group.blocks[1] |= static_cast<uint16_t>((ab << 4) | segment);
    group.blocks[2] = pair(t[4 * segment], t[4 * segment + 1]);
    group.blocks[3] = pair(t[4 * segment + 2], t[4 * segment + 3]);
    segment ^= 1;
    if (segment == 0) ptyn.countTransmission();
}

// ---- 15A ----

bool RdsLongPsGenerator::hasGroup(int32_t) const
{
    return s.config->longPsOn && s.config->longPsLength > 0;
}

void RdsLongPsGenerator::build(int32_t code, RdsGroup& group)
{
    const RdsEncoderConfig& c = *s.config;
    start(code, group);
    const int32_t n = std::clamp(c.longPsLength, 0, kRdsLongPsBytes);
    const int32_t segments = n < kRdsLongPsBytes ? n / 4 + 1 : 8;
    if (segment >= segments) segment = 0;
    uint8_t b[4];
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t i = 4 * segment + k;
        b[k] = i < n ? c.longPs[i] : (i == n ? kEndOfText : kBlank);
    }
    group.blocks[1] |= static_cast<uint16_t>(segment);
    group.blocks[2] = pair(b[0], b[1]);
    group.blocks[3] = pair(b[2], b[3]);
    segment = (segment + 1) % segments;
}

void RdsLongPsGenerator::settingsChanged(const RdsEncoderConfig& old)
{
    const RdsEncoderConfig& c = *s.config;
    if (old.longPsLength != c.longPsLength || std::memcmp(old.longPs, c.longPs, sizeof c.longPs) != 0)
        segment = 0;
}

}  // namespace velorin
