#include "params/PDisplayMeters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/JsonText.h"
#include "params/TextBuffer.h"

namespace velorin {

namespace {

void appendMeterJson(JsonReply& reply, int32_t range, int32_t colour) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", std::abs(range));
    jsonAppendMember(reply, "db_range", number);
    std::snprintf(number, sizeof number, "%d", colour == -1 ? kDefaultMeterColour : colour);
    jsonAppendMember(reply, "color", number);
}

}  // namespace

PDisplayOne::PDisplayOne(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t styleArg,
                         int32_t rangeArg, int32_t offsetArg, int32_t grid, int32_t sub, const void* src,
                         uint8_t a, uint8_t b, int32_t colourArg, int64_t v64, int32_t iv, uint8_t f,
                         const char* captionArg, const char* formatArg)
    : Parameter(owner, mask, ident, TYPE_DISPLAYONE, captionArg),
      style(styleArg), range(rangeArg), offset(offsetArg), gridStep(grid), subStep(sub), source(src),
      byteA(a), byteB(b), colour(colourArg), value64(v64), intValue(iv), flag(f) {
    copyBounded(format, sizeof format, formatArg);
}

void PDisplayOne::writeJson(JsonReply& reply) { appendMeterJson(reply, range, colour); }

PDisplayTwo::PDisplayTwo(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t styleArg,
                         int32_t rangeArg, int32_t offsetArg, int32_t grid, int32_t sub, const void* first,
                         const void* second, uint8_t a, uint8_t b, int32_t colourArg, const char* captionArg)
    : Parameter(owner, mask, ident, TYPE_DISPLAYTWO, captionArg),
      style(styleArg), range(rangeArg), offset(offsetArg), gridStep(grid), subStep(sub),
      sources{first, second}, byteA(a), byteB(b), colour(colourArg) {}

void PDisplayTwo::writeJson(JsonReply& reply) { appendMeterJson(reply, range, colour); }

PDisplayTwo* PDisplayTwo::setMeterStyle(int32_t style, uint16_t count) {
    if (style != meterStyle || count != meterCount) {
        meterStyle = style;
        meterCount = count;
        markChanged(-1, 0);
    }
    return this;
}

PDisplayTwo* PDisplayTwo::setMeterTimes(uint16_t first, uint16_t second) {
    meterTimes[0] = first;
    meterTimes[1] = second;
    meterTimes[2] = second;
    return this;
}

PDisplayTwo* PDisplayTwo::setDecayFactor(bool slow) {
    decayFactor = slow ? 1.0005f : 1.025f;
    return this;
}

PDisplayTwo* PDisplayTwo::setBlinkColours(int32_t a, int32_t b) {
    if (a != blinkColours[0] || b != blinkColours[1]) {
        blinkColours[0] = a;
        blinkColours[1] = b;
        markChanged(-1, 0);
    }
    return this;
}

PDisplayDbs::PDisplayDbs(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t rangeArg,
                         int32_t offsetArg, int32_t grid, int32_t sub, int32_t f)
    : Parameter(owner, mask, ident, TYPE_DISPLAYDBS, ""),
      rangeDb(rangeArg), offsetDb(offsetArg), gridStep(grid), subStep(sub), flag(f) {}

}  // namespace velorin
