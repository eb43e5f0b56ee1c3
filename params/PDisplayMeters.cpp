#include "params/PDisplayMeters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/MeterHistory.h"
#include "params/GuiStream.h"
#include "params/JsonText.h"
#include "params/TextBuffer.h"

namespace velorin {

namespace {

void appendMeterJson(JsonReply& reply, int32_t range, int32_t colour)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", std::abs(range));
    jsonAppendMember(reply, "db_range", number);
    std::snprintf(number, sizeof number, "%d", colour == -1 ? kDefaultMeterColour : colour);
    jsonAppendMember(reply, "color", number);
}

void writeFloat(GuiStream& stream, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    stream.writeInt32(static_cast<int32_t>(bits));
}

void writeMeterWords(GuiStream& stream, int32_t style, int32_t range, int32_t offset, int32_t grid,
                     int32_t sub, uint8_t a, uint8_t b, int32_t colour)
{
    const int32_t words[] = {style, range, offset, grid,
                             sub,   a,     b,      colour == -1 ? kDefaultMeterColour : colour};
    for (int32_t w : words) stream.writeWord(static_cast<uint16_t>(w));
}

constexpr float kSilenceFloor = 1e-6f;

bool sameReading(const MeterReading& a, const MeterReading& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

template <int Bars>
MeterBars<Bars>::MeterBars()
{
    for (auto& view : seen_) {
        for (int32_t& at : view) at = -1;
    }
}

template <int Bars>
bool MeterBars<Bars>::take(const void* const* sources, int view)
{
    if (view < 0 || view >= kViewCount) return false;
    bool differs = everSent_[view] == 0;
    for (int b = 0; b < Bars; ++b) {
        auto* record = static_cast<MeterHistoryRecord*>(const_cast<void*>(sources[b]));
        if (record == nullptr) continue;
        MeterReading& r = pending_[view][b];
        float newest = 0.0f;
        float highest = 0.0f;
        if (record->fetchNewestAndHighestSince(&seen_[view][b], 0, &newest, &highest) > 0) {
            // Below -120 dB a level shows as silence (0).
            newest = newest > 0.0f && newest < kSilenceFloor ? 0.0f : newest;
            highest = highest > 0.0f && highest < kSilenceFloor ? 0.0f : highest;
            // Steps taken but not yet sent keep their peak.
            const bool fresh = sameReading(r, sent_[view][b]);
            r.newest = newest;
            r.highest = fresh || highest > r.highest ? highest : r.highest;
        }
        differs = differs || !sameReading(r, sent_[view][b]);
    }
    return differs;
}

template <int Bars>
void MeterBars<Bars>::write(const void* const* sources, GuiStream& stream)
{
    const int view = stream.view;
    if (view < 0 || view >= kViewCount) {
        stream.writeWord(0);
        return;
    }
    take(sources, view);
    int present = 0;
    for (int b = 0; b < Bars; ++b) present += sources[b] != nullptr ? 1 : 0;
    stream.writeWord(static_cast<uint16_t>(present));
    for (int b = 0; b < Bars; ++b) {
        if (sources[b] == nullptr) continue;
        const MeterReading& r = pending_[view][b];
        writeFloat(stream, r.newest);
        writeFloat(stream, r.highest);
        sent_[view][b] = r;
    }
    everSent_[view] = 1;
}

template class MeterBars<1>;
template class MeterBars<2>;

PDisplayOne::PDisplayOne(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t styleArg,
                         int32_t rangeArg, int32_t offsetArg, int32_t grid, int32_t sub, const void* src,
                         uint8_t a, uint8_t b, int32_t colourArg, int64_t v64, int32_t iv, uint8_t f,
                         const char* captionArg, const char* formatArg)
    : Parameter(owner, mask, ident, TYPE_DISPLAYONE, captionArg)
    , style(styleArg)
    , range(rangeArg)
    , offset(offsetArg)
    , gridStep(grid)
    , subStep(sub)
    , source(src)
    , byteA(a)
    , byteB(b)
    , colour(colourArg)
    , value64(v64)
    , intValue(iv)
    , flag(f)
{
    copyBounded(format, sizeof format, formatArg);
}

void PDisplayOne::writeJson(JsonReply& reply)
{
    appendMeterJson(reply, range, colour);
}

void PDisplayOne::writeGuiStatic(GuiStream& stream)
{
    writeMeterWords(stream, style, range, offset, gridStep, subStep, byteA, byteB, colour);
    stream.writeWord(flag);
    stream.writeText(format, sizeof format - 1);
}

void PDisplayOne::writeGuiUpdate(GuiStream& stream)
{
    bars_.write(&source, stream);
}

bool PDisplayOne::hasListChange(int view) const
{
    return source != nullptr && bars_.take(&source, view);
}

PDisplayTwo::PDisplayTwo(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t styleArg,
                         int32_t rangeArg, int32_t offsetArg, int32_t grid, int32_t sub, const void* first,
                         const void* second, uint8_t a, uint8_t b, int32_t colourArg, const char* captionArg)
    : Parameter(owner, mask, ident, TYPE_DISPLAYTWO, captionArg)
    , style(styleArg)
    , range(rangeArg)
    , offset(offsetArg)
    , gridStep(grid)
    , subStep(sub)
    , sources{first, second}
    , byteA(a)
    , byteB(b)
    , colour(colourArg)
{}

void PDisplayTwo::writeJson(JsonReply& reply)
{
    appendMeterJson(reply, range, colour);
}

void PDisplayTwo::writeGuiStatic(GuiStream& stream)
{
    writeMeterWords(stream, style, range, offset, gridStep, subStep, byteA, byteB, colour);
    stream.writeWord(static_cast<uint16_t>(meterStyle));
    stream.writeWord(meterCount);
    for (uint16_t t : meterTimes) stream.writeWord(t);
    writeFloat(stream, decayFactor);
    stream.writeWord(static_cast<uint16_t>(blinkColours[0]));
    stream.writeWord(static_cast<uint16_t>(blinkColours[1]));
}

void PDisplayTwo::writeGuiUpdate(GuiStream& stream)
{
    bars_.write(sources, stream);
}

bool PDisplayTwo::hasListChange(int view) const
{
    return (sources[0] != nullptr || sources[1] != nullptr) && bars_.take(sources, view);
}

PDisplayTwo* PDisplayTwo::setMeterStyle(int32_t style, uint16_t count)
{
    if (style != meterStyle || count != meterCount) {
        meterStyle = style;
        meterCount = count;
        markChanged(-1, 0);
    }
    return this;
}

PDisplayTwo* PDisplayTwo::setMeterTimes(uint16_t first, uint16_t second)
{
    meterTimes[0] = first;
    meterTimes[1] = second;
    meterTimes[2] = second;
    return this;
}

PDisplayTwo* PDisplayTwo::setDecayFactor(bool slow)
{
    decayFactor = slow ? 1.0005f : 1.025f;
    return this;
}

PDisplayTwo* PDisplayTwo::setBlinkColours(int32_t a, int32_t b)
{
    if (a != blinkColours[0] || b != blinkColours[1]) {
        blinkColours[0] = a;
        blinkColours[1] = b;
        markChanged(-1, 0);
    }
    return this;
}

PDisplayDbs::PDisplayDbs(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t rangeArg,
                         int32_t offsetArg, int32_t grid, int32_t sub, int32_t f, const void* first,
                         const void* second)
    : Parameter(owner, mask, ident, TYPE_DISPLAYDBS, "")
    , rangeDb(rangeArg)
    , offsetDb(offsetArg)
    , gridStep(grid)
    , subStep(sub)
    , flag(f)
    , sources{first, second}
{}

void PDisplayDbs::writeScale(GuiStream& stream)
{
    for (int32_t w : {rangeDb, offsetDb, gridStep, subStep, flag}) stream.writeWord(static_cast<uint16_t>(w));
}

void PDisplayDbs::writeGuiStatic(GuiStream& stream)
{
    writeScale(stream);
}

void PDisplayDbs::writeGuiUpdate(GuiStream& stream)
{
    writeScale(stream);
    bars_.write(sources, stream);
}

bool PDisplayDbs::hasListChange(int view) const
{
    return (sources[0] != nullptr || sources[1] != nullptr) && bars_.take(sources, view);
}

}  // namespace velorin
