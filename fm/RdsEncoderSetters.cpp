// The settings interface of the RDS encoder: the setters that the pages and
// the settings copy call, each an edit of the pending settings under their
// lock (the builder takes them at its next group), with the value checks,
// the EON entries and the RDS2 logo.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fm/RdsCharset.h"
#include "fm/RdsEncoder.h"

namespace velorin {

namespace {

constexpr int32_t kLongPsInput = 128;

void toRdsText(const char* text, int32_t encoding, uint8_t* out, int32_t width)
{
    int32_t n = 0;
    const int32_t length = text ? static_cast<int32_t>(strnlen(text, 4 * static_cast<size_t>(width) + 4)) : 0;
    int32_t read = 0;
    while (read < length && n < width) {
        uint32_t codePoint = 0;
        read += std::max(readCharacter(text + read, length - read, encoding, &codePoint), 1);
        out[n++] = rdsCharacterFor(codePoint, encoding);
    }
    while (n < width) out[n++] = 0x20;
}

}  // namespace

bool rdsValueAccepted(const char* setter, int64_t value, int64_t lo, int64_t hi)
{
    if (value >= lo && value <= hi) return true;
    fprintf(stderr, "%s: %" PRId64 " is outside %" PRId64 " to %" PRId64 ", value kept\n", setter, value, lo,
            hi);
    return false;
}
// ---- Setters ----

template <class Edit>
void RdsEncoder::edit(Edit&& change)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (change(*pending)) pendingVersion.fetch_add(1, std::memory_order_release);
}

namespace {

template <class T>
bool assign(T& field, T value)
{
    if (field == value) return false;
    field = value;
    return true;
}

// The same header field of every generator.
template <class T>
bool assignAll(RdsEncoderConfig& c, uint8_t RdsGroupHeader::*field, T value)
{
    bool changed = false;
    for (int32_t g = 0; g < kRdsGeneratorCount; ++g)
        changed = assign(c.headers[g].*field, static_cast<uint8_t>(value)) || changed;
    return changed;
}

}  // namespace

void RdsEncoder::resetSettings()
{
    static const RdsEncoderConfig defaults;
    edit([&](RdsEncoderConfig& c) {
        std::memcpy(static_cast<void*>(&c), &defaults, sizeof c);
        return true;
    });
    for (int32_t kind : {kRdsTextPs, kRdsTextRadioText, kRdsTextPtyn}) setTextTemplate(kind, "");
    setInputEncoding(kRdsUtf8);
    setRds2Logo(0, "");
}

void RdsEncoder::setPi(int32_t pi)
{
    if (!rdsValueAccepted("RdsEncoder::setPi", pi, 0, 0xFFFF)) return;
    edit([&](RdsEncoderConfig& c) {
        bool changed = false;
        for (int32_t g = 0; g < kRdsGeneratorCount; ++g)
            changed = assign(c.headers[g].pi, static_cast<uint16_t>(pi)) || changed;
        return changed;
    });
}

void RdsEncoder::setPty(int32_t pty)
{
    if (rdsValueAccepted("RdsEncoder::setPty", pty, 0, 31))
        edit([&](RdsEncoderConfig& c) { return assignAll(c, &RdsGroupHeader::pty, pty); });
}

void RdsEncoder::setTp(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assignAll(c, &RdsGroupHeader::tp, on); });
}

void RdsEncoder::setDynamicPty(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assignAll(c, &RdsGroupHeader::dynamicPty, on); });
}

void RdsEncoder::setMusic(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assignAll(c, &RdsGroupHeader::music, on); });
}

void RdsEncoder::setArtificialHead(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assignAll(c, &RdsGroupHeader::artificialHead, on); });
}

void RdsEncoder::setCompressed(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assignAll(c, &RdsGroupHeader::compressed, on); });
}

void RdsEncoder::setTa(bool on, const void*)
{
    edit([&](RdsEncoderConfig& c) {
        const bool changed = assignAll(c, &RdsGroupHeader::ta, on);
        if (on) ++c.taSwitchOns;
        return changed || on;
    });
}

void RdsEncoder::setLongPsEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.longPsOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setRadioTextEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.radioTextOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setPtynEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.ptynOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setClockTimeEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.clockTimeOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setTaTimeoutEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.taTimeoutOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setTaTimeout(float seconds)
{
    if (!(seconds >= 0.0f) || !std::isfinite(seconds)) {
        fprintf(stderr, "RdsEncoder::setTaTimeout: %g is not a time in seconds, value kept\n", seconds);
        return;
    }
    edit([&](RdsEncoderConfig& c) { return assign(c.taTimeout, seconds); });
}

void RdsEncoder::setGroupSequenceEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.sequenceOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setInputEncoding(int32_t value)
{
    if (!rdsValueAccepted("RdsEncoder::setInputEncoding", value, 0, 2)) return;
    if (encoding.exchange(value) == value) return;
    for (int32_t kind : {kRdsTextPs, kRdsTextRadioText, kRdsTextPtyn}) workers[kind]->repost();
}

void RdsEncoder::setAfMethod(int32_t method)
{
    if (rdsValueAccepted("RdsEncoder::setAfMethod", method, 0, 2))
        edit([&](RdsEncoderConfig& c) { return assign(c.afMethod, method); });
}

void RdsEncoder::setAfA(int32_t n, int32_t code)
{
    if (!rdsValueAccepted("RdsEncoder::setAfA", n, 0, kRdsAfAEntries - 1) ||
        !rdsValueAccepted("RdsEncoder::setAfA", code, -1, kRdsAfMaxCode))
        return;
    edit([&](RdsEncoderConfig& c) { return assign(c.afA[n], static_cast<int16_t>(code)); });
}

void RdsEncoder::setAfBTuningFrequency(int32_t code)
{
    if (rdsValueAccepted("RdsEncoder::setAfBTuningFrequency", code, -1, kRdsAfFmCodes - 1))
        edit([&](RdsEncoderConfig& c) { return assign(c.afBTuning, code); });
}

void RdsEncoder::setAfBFlag(int32_t list, int32_t code, bool on)
{
    if (!rdsValueAccepted("RdsEncoder::setAfBFlag", list, 0, 1) ||
        !rdsValueAccepted("RdsEncoder::setAfBFlag", code, 0, kRdsAfFmCodes - 1))
        return;
    edit([&](RdsEncoderConfig& c) {
        if (c.afB[0].flag(list, code) == on) return false;
        c.afB[0].setFlag(list, code, on);
        return true;
    });
}

void RdsEncoder::setAfBMultipleTuning(int32_t k, int32_t code)
{
    if (!rdsValueAccepted("RdsEncoder::setAfBMultipleTuning", k, 0, kRdsAfBMultipleLists - 1) ||
        !rdsValueAccepted("RdsEncoder::setAfBMultipleTuning", code, -1, kRdsAfFmCodes - 1))
        return;
    edit([&](RdsEncoderConfig& c) { return assign(c.afB[k + 1].tuning, static_cast<int16_t>(code)); });
}

void RdsEncoder::setAfBMultipleFlags(int32_t k, int32_t list, const uint8_t* flags205)
{
    if (!rdsValueAccepted("RdsEncoder::setAfBMultipleFlags", k, 0, kRdsAfBMultipleLists - 1) ||
        !rdsValueAccepted("RdsEncoder::setAfBMultipleFlags", list, 0, 1) || flags205 == nullptr)
        return;
    edit([&](RdsEncoderConfig& c) {
        bool changed = false;
        for (int32_t code = 0; code < kRdsAfFmCodes; ++code) {
            const bool on = flags205[code] != 0;
            if (c.afB[k + 1].flag(list, code) != on) {
                c.afB[k + 1].setFlag(list, code, on);
                changed = true;
            }
        }
        return changed;
    });
}

bool rdsPinAccepted(const char* setter, int32_t pin)
{
    if (pin == -1) return true;
    if (!rdsValueAccepted(setter, pin, -1, 0xFFFF)) return false;
    const int32_t day = pin >> 11;
    const int32_t hour = (pin >> 6) & 31;
    const int32_t minute = pin & 63;
    if ((day >= 1 && day <= 31) && hour <= 23 && minute <= 59) return true;
    fprintf(stderr, "%s: day %d, hour %d, minute %d is no programme item time, value kept\n", setter, day,
            hour, minute);
    return false;
}

void RdsEncoder::setPin(int32_t pin)
{
    if (rdsPinAccepted("RdsEncoder::setPin", pin))
        edit([&](RdsEncoderConfig& c) { return assign(c.pin, pin); });
}

void RdsEncoder::setSlowLabel(int32_t variant, int32_t code)
{
    if (variant != 0 && variant != 3 && variant != 7) {
        fprintf(stderr, "RdsEncoder::setSlowLabel: variant %d is none of 0, 3, 7, value kept\n", variant);
        return;
    }
    if (!rdsValueAccepted("RdsEncoder::setSlowLabel", code, -1, variant == 0 ? 0xFF : 0xFFF)) return;
    edit([&](RdsEncoderConfig& c) { return assign(c.slowLabels[variant], code); });
}

void RdsEncoder::setGroupSequence(const int32_t* codes, int32_t count)
{
    count = std::clamp(count, 0, kRdsSequenceSize);
    edit([&](RdsEncoderConfig& c) {
        uint8_t sequence[kRdsSequenceSize];
        int32_t n = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (codes[k] >= 0 && codes[k] < kRdsGroupCodes) sequence[n++] = static_cast<uint8_t>(codes[k]);
        }
        if (n == c.sequenceCount && std::memcmp(sequence, c.sequence, static_cast<size_t>(n)) == 0)
            return false;
        std::memcpy(c.sequence, sequence, static_cast<size_t>(n));
        c.sequenceCount = n;
        return true;
    });
}

void RdsEncoder::setFollowers(int32_t head, const int32_t* codes, int32_t count)
{
    if (!rdsValueAccepted("RdsEncoder::setFollowers", head, 0, kRdsGroupCodes - 1)) return;
    count = std::clamp(count, 0, kRdsMaxFollowers);
    edit([&](RdsEncoderConfig& c) {
        int32_t n = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (codes[k] >= 0 && codes[k] < kRdsGroupCodes)
                c.followers[head][n++] = static_cast<uint8_t>(codes[k]);
        }
        c.followerCount[head] = static_cast<uint8_t>(n);
        return true;
    });
}

void RdsEncoder::clearFollowers()
{
    edit([&](RdsEncoderConfig& c) {
        std::memset(c.followerCount, 0, sizeof c.followerCount);
        return true;
    });
}

void RdsEncoder::setTextTemplate(int32_t kind, const char* text)
{
    if (kind != kRdsTextPs && kind != kRdsTextRadioText && kind != kRdsTextPtyn) {
        fprintf(stderr, "RdsEncoder::setTextTemplate: kind %d is none of 0, 1, 3, template ignored\n", kind);
        return;
    }
    workers[kind]->post(text != nullptr && text[0] != 0 ? text : " ");
}

void RdsEncoder::setLongPsText(int32_t generator, const char* text)
{
    if (!rdsValueAccepted("RdsEncoder::setLongPsText", generator, kRdsLongPs, kRdsLongPs)) return;
    const int32_t length = text ? static_cast<int32_t>(strnlen(text, kLongPsInput)) : 0;
    char cut[kRdsLongPsBytes];
    const int32_t n = copyUtf8Cut(text ? text : "", length, cut, kRdsLongPsBytes);
    edit([&](RdsEncoderConfig& c) {
        if (n == c.longPsLength && std::memcmp(cut, c.longPs, static_cast<size_t>(n)) == 0) return false;
        std::memset(c.longPs, 0, sizeof c.longPs);
        std::memcpy(c.longPs, cut, static_cast<size_t>(n));
        c.longPsLength = n;
        return true;
    });
}

// ---- EON ----

RdsEonSlot* RdsEncoder::eonSlot(RdsEncoderConfig& c, int32_t source, int32_t index, const char* setter)
{
    if (source == 0) {
        if (!rdsValueAccepted(setter, index, 0, kRdsEonItems - 1)) return nullptr;
        return &c.slots[c.items[index].slot];
    }
    if (source == 1) {
        if (!rdsValueAccepted(setter, index, 0, kRdsEonSlots - 1)) return nullptr;
        return &c.slots[index];
    }
    return &c.slots[kRdsEonPsnSlots];
}

void RdsEncoder::setEonEnabled(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.eonOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setEonFilterPsn(bool on)
{
    edit([&](RdsEncoderConfig& c) { return assign(c.eonFilterPsn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setEonItemEnabled(int32_t item, bool on)
{
    if (rdsValueAccepted("RdsEncoder::setEonItemEnabled", item, 0, kRdsEonItems - 1))
        edit([&](RdsEncoderConfig& c) { return assign(c.items[item].enabled, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setEonItemPinEnabled(int32_t item, bool on)
{
    if (rdsValueAccepted("RdsEncoder::setEonItemPinEnabled", item, 0, kRdsEonItems - 1))
        edit([&](RdsEncoderConfig& c) { return assign(c.items[item].pinOn, static_cast<uint8_t>(on)); });
}

void RdsEncoder::setEonItemPsn(int32_t item, int32_t psn)
{
    if (!rdsValueAccepted("RdsEncoder::setEonItemPsn", item, 0, kRdsEonItems - 1)) return;
    const int32_t slot = psn >= 0 && psn < kRdsEonPsnSlots ? psn : kRdsEonPsnSlots + item;
    edit([&](RdsEncoderConfig& c) { return assign(c.items[item].slot, static_cast<int16_t>(slot)); });
}

void RdsEncoder::setEonItemPs(int32_t source, int32_t index, const char* text)
{
    uint8_t ps[8];
    toRdsText(text, encoding.load(std::memory_order_relaxed), ps, 8);
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemPs");
        if (e == nullptr || std::memcmp(e->ps, ps, 8) == 0) return false;
        std::memcpy(e->ps, ps, 8);
        return true;
    });
}

void RdsEncoder::setEonItemPi(int32_t source, int32_t index, int32_t pi)
{
    if (!rdsValueAccepted("RdsEncoder::setEonItemPi", pi, -1, 0xFFFF)) return;
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemPi");
        return e != nullptr && assign(e->pi, pi);
    });
}

void RdsEncoder::setEonItemPty(int32_t source, int32_t index, int32_t pty)
{
    if (!rdsValueAccepted("RdsEncoder::setEonItemPty", pty, -1, 31)) return;
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemPty");
        return e != nullptr && assign(e->pty, pty);
    });
}

void RdsEncoder::setEonItemPin(int32_t source, int32_t index, int32_t pin)
{
    if (!rdsValueAccepted("RdsEncoder::setEonItemPin", pin, 0, 0xFFFF)) return;
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemPin");
        return e != nullptr && assign(e->pin, pin);
    });
}

void RdsEncoder::setEonItemTp(int32_t source, int32_t index, bool on)
{
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemTp");
        return e != nullptr && assign(e->tp, static_cast<uint8_t>(on));
    });
}

void RdsEncoder::setEonItemTa(int32_t source, int32_t index, bool on)
{
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemTa");
        return e != nullptr && assign(e->ta, static_cast<uint8_t>(on));
    });
}

void RdsEncoder::setEonItemLinkageEnabled(int32_t source, int32_t index, bool on)
{
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemLinkageEnabled");
        return e != nullptr && assign(e->linkageOn, static_cast<uint8_t>(on));
    });
}

void RdsEncoder::setEonItem14bBurst(int32_t source, int32_t index, bool on)
{
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItem14bBurst");
        return e != nullptr && assign(e->burst14b, static_cast<uint8_t>(on));
    });
}

void RdsEncoder::setEonItemLinkage(int32_t source, int32_t index, int32_t linkage)
{
    if (!rdsValueAccepted("RdsEncoder::setEonItemLinkage", linkage, 0, 0xFFFF)) return;
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonItemLinkage");
        return e != nullptr && assign(e->linkage, linkage);
    });
}

void RdsEncoder::setEonAfCount(int32_t source, int32_t index, int32_t count)
{
    if (!rdsValueAccepted("RdsEncoder::setEonAfCount", count, 0, kRdsEonAfCodes)) return;
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonAfCount");
        if (e == nullptr) return false;
        const bool changed = assign(e->afCount, static_cast<uint8_t>(count));
        if (count == 0) return assign(e->mappedCount, static_cast<uint8_t>(0)) || changed;
        return changed;
    });
}

void RdsEncoder::setEonAf(int32_t source, int32_t index, const int16_t* codes, int32_t count,
                          const RdsMappedFrequency* mapped, int32_t mappedCount)
{
    count = std::clamp(count, 0, kRdsEonAfCodes);
    mappedCount = std::clamp(mappedCount, 0, kRdsEonMapped);
    edit([&](RdsEncoderConfig& c) {
        RdsEonSlot* e = eonSlot(c, source, index, "RdsEncoder::setEonAf");
        if (e == nullptr) return false;
        RdsEonSlot before = *e;
        for (int32_t k = 0; k < count; ++k) e->af[k] = std::clamp<int16_t>(codes[k], -1, kRdsAfMaxCode);
        e->afCount = static_cast<uint8_t>(count);
        for (int32_t k = 0; k < mappedCount; ++k) e->mapped[k] = mapped[k];
        e->mappedCount = static_cast<uint8_t>(mappedCount);
        return std::memcmp(&before, e, sizeof before) != 0;
    });
}

// ---- RDS2 logo ----

void RdsEncoder::setRds2Logo(int32_t type, const char* fileName)
{
    if (!(type >= 0 && type <= 3) && type != kRds2NoLogo) {
        fprintf(stderr, "RdsEncoder::setRds2Logo: logo type %d is none of 0 to 3 or 255, value kept\n", type);
        return;
    }
    const char* name = fileName ? fileName : "";
    const size_t length = strnlen(name, sizeof logoName);
    const bool tooLong = length >= sizeof logoName;
    {
        std::lock_guard<std::mutex> lock(logoMutex);
        const size_t kept = std::min(length, sizeof logoName - 1);
        if (type == logoType && tooLong == logoNameTooLong && std::memcmp(logoName, name, kept) == 0 &&
            logoName[kept] == 0)
            return;  // the walkers pass the same values on every pass
        logoType = type;
        logoNameTooLong = tooLong;
        std::memcpy(logoName, name, kept);
        logoName[kept] = 0;
    }
    workers[kRdsTextLogo]->post(nullptr);
}

int32_t RdsEncoder::rds2Status(int32_t* logo, int32_t* version, int32_t* size) const
{
    if (logo) *logo = logoShownType.load();
    if (version) *version = logoVersion.load();
    if (size) *size = logoSize.load();
    return logoStatus.load();
}

}  // namespace velorin
