// The settings interface of the RDS generator: the settings copy, its
// getters, the operations that keep copy and encoder in step, and what is
// on air.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fm/RdsAfCodes.h"
#include "fm/RdsEncoder.h"
#include "fm/RdsGenerator.h"

namespace velorin {

namespace {

constexpr int32_t kItems = 10;

// Bounded copy with a terminator: at most n characters.
void copyText(char* destination, const char* source, size_t n)
{
    const size_t length = source ? strnlen(source, n) : 0;
    if (length > 0) std::memcpy(destination, source, length);
    destination[length] = 0;
}

bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n';
}

// Calls each(token, length) for the tokens of text (at most `limit`
// characters), split by blanks, commas or semicolons.
template <class Each>
void forEachToken(const char* text, size_t limit, Each&& each)
{
    const int32_t end = text ? static_cast<int32_t>(strnlen(text, limit)) : 0;
    int32_t i = 0;
    while (i < end) {
        while (i < end && isSeparator(text[i])) ++i;
        const int32_t start = i;
        while (i < end && !isSeparator(text[i])) ++i;
        if (i > start) each(text + start, i - start);
    }
}

// A field of EON item `item` of the copy; T{} out of range.
template <class T, class F>
T eonValue(const RdsSettingsCopy& c, int32_t item, F RdsEonItemCopy::*field)
{
    return item >= 0 && item < kItems ? static_cast<T>(c.eon[item].*field) : T{};
}

// A per-thread snapshot of an on-air text.
const char* snapshotOf(RdsTextSegments& onAir, char* buffer, int32_t* length, bool* changed)
{
    int32_t n = 0;
    bool flag = false;
    const bool present = onAir.snapshot(buffer, &n, &flag);
    if (changed) *changed = flag;
    if (length) *length = present ? n : 0;
    return present ? buffer : nullptr;
}

}  // namespace

RdsGenerator::~RdsGenerator() = default;

void RdsGenerator::setStereo(bool on)
{
    stereo.store(on ? 1 : 0, std::memory_order_relaxed);
    if (encoderObject) encoderObject->setStereoFlag(on);
}

void RdsGenerator::createEncoder()
{
    if (!copy) copy = std::make_unique<RdsSettingsCopy>();
    if (!encoderObject) encoderObject = std::make_unique<RdsEncoder>();
    bitSource = encoderObject.get();
}

void RdsGenerator::initDefaults()
{
    if (!copy) copy = std::make_unique<RdsSettingsCopy>();
    *copy = RdsSettingsCopy();
    status = 0;
    if (encoderObject) encoderObject->resetSettings();
}

// ---- On air ----

int32_t RdsGenerator::getCurrentPi()
{
    return encoderObject ? encoderObject->currentPi() : (copy ? copy->pi : 0xFFFF);
}

void RdsGenerator::getCurrentPs(const char** text, int32_t* length, bool* changed)
{
    static thread_local char buffer[RdsTextSegments::kCapacity + 1];
    *text = encoderObject ? snapshotOf(encoderObject->psOnAir(), buffer, length, changed) : nullptr;
    if (!encoderObject && length) *length = 0;
}

void RdsGenerator::getCurrentRadioText(const char** text, int32_t* length, bool* changed)
{
    static thread_local char buffer[RdsTextSegments::kCapacity + 1];
    *text = encoderObject ? snapshotOf(encoderObject->radioTextOnAir(), buffer, length, changed) : nullptr;
    if (!encoderObject && length) *length = 0;
}

void RdsGenerator::getLatestClockTime(const char** text, int32_t* length, bool* changed)
{
    static thread_local char buffer[RdsTextSegments::kCapacity + 1];
    *text = encoderObject ? snapshotOf(encoderObject->clockTimeOnAir(), buffer, length, changed) : nullptr;
    if (*text == nullptr) {
        buffer[0] = 0;
        *text = buffer;  // the clock text is always a terminated text
        if (length) *length = 0;
    }
}

bool RdsGenerator::isSendingTa()
{
    return encoderObject && encoderObject->sendingTa();
}

int64_t RdsGenerator::getGroupCount(int32_t type, int32_t version)
{
    return encoderObject ? encoderObject->groupCount(type, version) : 0;
}

int32_t RdsGenerator::getInputEncoding()
{
    return encoderObject ? encoderObject->inputEncoding() : 0;
}

// ---- Texts ----

void RdsGenerator::getPsText(char* destination) const
{
    copyText(destination, copy->psTemplate, kRdsCopyTemplateSize);
}

void RdsGenerator::getRadioTextText(char* destination) const
{
    copyText(destination, copy->radioTextTemplate, kRdsCopyTemplateSize);
}

void RdsGenerator::getPtynText(char* destination) const
{
    copyText(destination, copy->ptynTemplate, kRdsCopyTemplateSize);
}

void RdsGenerator::getLongPsText(char* destination) const
{
    copyText(destination, copy->longPsText, kRdsCopyLongPsSize);
}

void RdsGenerator::getGroupSequence(char* destination) const
{
    copyText(destination, copy->groupSequence, kRdsCopySequenceSize);
}

void RdsGenerator::getExtendedGroupSequence(char* destination) const
{
    copyText(destination, copy->extendedGroupSequence, kRdsCopySequenceSize);
}

// ---- AF ----

int32_t RdsGenerator::getAfA(int32_t n) const
{
    return n >= 0 && n < 25 ? copy->afA[n] : 0;
}

bool RdsGenerator::getAfBFlag(int32_t list, int32_t code) const
{
    return list >= 0 && list < 2 && code >= 0 && code < 205 && copy->afBFlags[list][code] != 0;
}

void RdsGenerator::setAfBFlag(int32_t list, int32_t code, bool value, bool skipStore)
{
    if (!rdsValueAccepted("RdsGenerator::setAfBFlag", list, 0, 1) ||
        !rdsValueAccepted("RdsGenerator::setAfBFlag", code, 0, 204))
        return;
    if (!skipStore) copy->afBFlags[list][code] = value ? 1 : 0;
    if (encoderObject) encoderObject->setAfBFlag(list, code, value);
}

void RdsGenerator::getAfBMultipleList(int32_t list, int32_t part, char* destination) const
{
    if (list < 0 || list >= 5 || part < 0 || part > 2) {
        destination[0] = 0;
        return;
    }
    copyText(destination, copy->afBMultiple[list][part], kRdsCopyAfBListSize);
}

void RdsGenerator::setAfBMultipleList(int32_t list, int32_t part, const char* text)
{
    if (!rdsValueAccepted("RdsGenerator::setAfBMultipleList", list, 0, 4) ||
        !rdsValueAccepted("RdsGenerator::setAfBMultipleList", part, 0, 2))
        return;
    copyText(copy->afBMultiple[list][part], text, kRdsCopyAfBListSize);
    if (!encoderObject) return;
    if (part == 0) {
        int32_t tuning = kRdsNoFrequency;
        forEachToken(copy->afBMultiple[list][part], kRdsCopyAfBListSize, [&](const char* t, int32_t n) {
            const int32_t v = rdsAfValueOf(t, n);
            if (tuning < 0 && v >= 1 && v <= 204) tuning = v;
        });
        encoderObject->setAfBMultipleTuning(list, tuning);
        return;
    }
    uint8_t flags[205] = {};
    forEachToken(copy->afBMultiple[list][part], kRdsCopyAfBListSize, [&](const char* t, int32_t n) {
        const int32_t v = rdsAfValueOf(t, n);
        if (v >= 1 && v <= 204) flags[v] = 1;
    });
    encoderObject->setAfBMultipleFlags(list, part - 1, flags);
}

// ---- EON ----

bool RdsGenerator::getEonItemEnabled(int32_t item) const
{
    return eonValue<bool>(*copy, item, &RdsEonItemCopy::enabled);
}

int32_t RdsGenerator::getEonItemPsn(int32_t item) const
{
    return eonValue<int32_t>(*copy, item, &RdsEonItemCopy::psn);
}

int32_t RdsGenerator::getEonItemPi(int32_t item) const
{
    return eonValue<int32_t>(*copy, item, &RdsEonItemCopy::pi);
}

int32_t RdsGenerator::getEonItemPty(int32_t item) const
{
    return eonValue<int32_t>(*copy, item, &RdsEonItemCopy::pty);
}

bool RdsGenerator::getEonItemPinEnabled(int32_t item) const
{
    return eonValue<bool>(*copy, item, &RdsEonItemCopy::pinOn);
}

int32_t RdsGenerator::getEonItemPin(int32_t item) const
{
    return eonValue<int32_t>(*copy, item, &RdsEonItemCopy::pin);
}

bool RdsGenerator::getEonItemTp(int32_t item) const
{
    return eonValue<bool>(*copy, item, &RdsEonItemCopy::tp);
}

bool RdsGenerator::getEonItemTa(int32_t item) const
{
    return eonValue<bool>(*copy, item, &RdsEonItemCopy::ta);
}

bool RdsGenerator::getEonItemLinkageEnabled(int32_t item) const
{
    return eonValue<bool>(*copy, item, &RdsEonItemCopy::linkageOn);
}

int32_t RdsGenerator::getEonItemLinkage(int32_t item) const
{
    return eonValue<int32_t>(*copy, item, &RdsEonItemCopy::linkage);
}

bool RdsGenerator::getEonItem14bBurst(int32_t item) const
{
    return eonValue<bool>(*copy, item, &RdsEonItemCopy::burst14b);
}

void RdsGenerator::getEonItemPs(int32_t item, char* destination) const
{
    if (item >= 0 && item < kItems)
        copyText(destination, copy->eon[item].ps, 8);
    else
        destination[0] = 0;
}

void RdsGenerator::getEonItemAf(int32_t item, char* destination) const
{
    if (item >= 0 && item < kItems)
        copyText(destination, copy->eon[item].af, kRdsCopyEonAfSize);
    else
        destination[0] = 0;
}

void RdsGenerator::applyEonAf(int32_t item)
{
    if (!rdsValueAccepted("RdsGenerator::applyEonAf", item, 0, kItems - 1) || !encoderObject) return;
    int16_t codes[kRdsEonAfCodes];
    RdsMappedFrequency mapped[kRdsEonMapped];
    int32_t count = 0;
    int32_t mappedCount = 0;
    forEachToken(copy->eon[item].af, kRdsCopyEonAfSize, [&](const char* t, int32_t n) {
        const char* equals = static_cast<const char*>(std::memchr(t, '=', static_cast<size_t>(n)));
        if (equals == nullptr) {
            const int32_t v = rdsAfValueOf(t, n);
            if (v > 0 && count < kRdsEonAfCodes) codes[count++] = static_cast<int16_t>(v);
            return;
        }
        const int32_t left = static_cast<int32_t>(equals - t);
        const int32_t tuning = rdsAfValueOf(t, left);
        const int32_t other = rdsAfValueOf(equals + 1, n - left - 1);
        if (tuning >= 1 && tuning <= 204 && other > 0 && mappedCount < kRdsEonMapped) {
            mapped[mappedCount].tuning = static_cast<uint8_t>(tuning);
            mapped[mappedCount].mapped = static_cast<int16_t>(other);
            ++mappedCount;
        }
    });
    encoderObject->setEonAf(0, item, codes, count, mapped, mappedCount);
}

void RdsGenerator::moveEonItemPsn(int32_t item, int32_t psn)
{
    if (!rdsValueAccepted("RdsGenerator::moveEonItemPsn", item, 0, kItems - 1)) return;
    RdsEonItemCopy* items = copy->eon;
    const int32_t oldPsn = items[item].psn;
    const int32_t o = oldPsn < 0 ? kRdsEonPsnSlots + item : oldPsn;
    items[item].psn = psn;
    if (!encoderObject) return;
    RdsEncoder& e = *encoderObject;
    e.setEonItemPsn(item, psn);
    int32_t other = -1;
    for (int32_t j = 0; j < kItems; ++j) {
        if (j != item && items[j].psn == o) other = j;
    }
    const RdsEonItemCopy& mine = items[item];
    if (other >= 0) {
        const RdsEonItemCopy& from = items[other];
        e.setEonItemPs(1, o, from.ps);
        e.setEonItemPs(0, item, mine.ps);
        e.setEonItemPi(1, o, from.pi);
        e.setEonItemPi(0, item, mine.pi);
        e.setEonItemTp(1, o, from.tp);
        e.setEonItemTp(0, item, mine.tp);
        e.setEonItemTa(1, o, from.ta);
        e.setEonItemTa(0, item, mine.ta);
        e.setEonItemPty(1, o, from.pty);
        e.setEonItemPty(0, item, mine.pty);
        e.setEonItemPin(1, o, from.pin);
        e.setEonItemPin(0, item, mine.pin);
        e.setEonAfCount(1, o, 0);
        e.setEonAfCount(0, item, 0);
        applyEonAf(other);
        applyEonAf(item);
        e.setEonItemLinkage(1, o, from.linkage);
        e.setEonItemLinkage(0, item, mine.linkage);
        return;
    }
    e.setEonItemPs(1, o, "");
    e.setEonItemPs(0, item, mine.ps);
    e.setEonItemPi(1, o, -1);
    e.setEonItemPi(0, item, mine.pi);
    e.setEonItemTp(1, o, false);
    e.setEonItemTp(0, item, mine.tp);
    e.setEonItemTa(1, o, false);
    e.setEonItemTa(0, item, mine.ta);
    e.setEonItemPty(1, o, -1);
    e.setEonItemPty(0, item, mine.pty);
    e.setEonItemPin(1, o, 0);
    e.setEonItemPin(0, item, mine.pin);
    e.setEonAfCount(1, o, 0);
    e.setEonAfCount(0, item, 0);
    applyEonAf(item);
    e.setEonItemLinkage(1, o, 0);
    e.setEonItemLinkage(0, item, mine.linkage);
}

// ---- 1A ----

void RdsGenerator::setSlowLabel(int32_t variant, int32_t code)
{
    if (encoderObject) encoderObject->setSlowLabel(variant, code);
}

void RdsGenerator::setPin(int32_t pin, bool skipStore)
{
    // A refused value stays out of the settings copy too.
    if (!rdsPinAccepted("RdsGenerator::setPin", pin)) return;
    if (!skipStore) copy->pin = pin;
    if (encoderObject) encoderObject->setPin(pin);
}

// ---- Group sequences ----

int32_t RdsGenerator::parseGroupSequence(const char* text, int32_t* values, int32_t maximum, bool allowPauses)
{
    int32_t count = 0;
    forEachToken(text, kRdsCopySequenceSize, [&](const char* t, int32_t n) {
        if (count >= maximum) return;
        if (n == 1 && t[0] == '-') {
            if (allowPauses) values[count++] = -1;
            return;
        }
        int32_t type = -1;
        if (n == 2 && t[0] >= '0' && t[0] <= '9')
            type = t[0] - '0';
        else if (n == 3 && t[0] == '1' && t[1] >= '0' && t[1] <= '5')
            type = 10 + (t[1] - '0');
        const char version = n >= 2 ? static_cast<char>(t[n - 1] & ~0x20) : 0;
        if (type < 0 || (version != 'A' && version != 'B')) {
            fprintf(stderr, "RdsGenerator::parseGroupSequence: unknown group code \"%.*s\" skipped\n",
                    std::min(n, 16), t);
            return;
        }
        values[count++] = type * 2 + (version == 'B' ? 1 : 0);
    });
    return count;
}

void RdsGenerator::applyGroupSequence()
{
    int32_t values[kRdsSequenceSize];
    const int32_t n = parseGroupSequence(copy->groupSequence, values, kRdsSequenceSize, false);
    if (encoderObject) encoderObject->setGroupSequence(values, n > 0 ? n : 0);
}

void RdsGenerator::applyExtendedGroupSequence()
{
    int32_t values[kRdsMaxFollowers];
    const int32_t n = parseGroupSequence(copy->extendedGroupSequence, values, kRdsMaxFollowers, true);
    int32_t followers[kRdsGroupCodes][kRdsMaxFollowers];
    int32_t counts[kRdsGroupCodes] = {};
    int32_t head = -1;
    for (int32_t k = 0; k < n; ++k) {
        if (values[k] < 0) {
            head = -1;
            continue;
        }
        if (head < 0) {
            head = values[k];
            counts[head] = 0;  // a later segment of the same head starts again
            continue;
        }
        followers[head][counts[head]++] = values[k];
    }
    if (!encoderObject) return;
    encoderObject->clearFollowers();
    for (int32_t code = 0; code < kRdsGroupCodes; ++code) {
        if (counts[code] > 0) encoderObject->setFollowers(code, followers[code], counts[code]);
    }
}

// ---- RDS2 logo ----

void RdsGenerator::setRds2Logo(int32_t type, const char* fileName)
{
    if (encoderObject) encoderObject->setRds2Logo(type, fileName);
}

int32_t RdsGenerator::getRds2Status(int32_t* logo, int32_t* version, int32_t* size)
{
    if (encoderObject) return encoderObject->rds2Status(logo, version, size);
    if (logo) *logo = 0;
    if (version) *version = 0;
    if (size) *size = 0;
    return kRds2Zeros;
}

}  // namespace velorin
