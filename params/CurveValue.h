// One value copy of the equaliser-curve family: an owned curve record, and the
// settings-text form of a curve (one element per point, named by its
// frequency).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/ParametricEq.h"

namespace velorin {

// The curve record of one value copy. Each copy owns a record of its own, so
// changing one copy never changes another.
class CurveValue {
public:
    // A reset record (ParametricEq::reset).
    CurveValue();
    CurveValue(const CurveValue&) = delete;
    CurveValue& operator=(const CurveValue&) = delete;

    const ParametricEq* get() const { return record_.get(); }
    ParametricEq* get() { return record_.get(); }

    // Copies the points (as many as this record holds) and the header fields
    // of source: change counter, display range, mode byte, point count, lower
    // limit, output mode and band settings. Band settings that the source owns
    // are copied into this record's own; shared band settings stay shared.
    // Nothing for a null source or the record itself.
    void assign(const ParametricEq* source);

private:
    std::unique_ptr<ParametricEq> record_;
};

// Number of points of a record that count, limited to 0 .. kPeqPoints.
int curvePointCount(const ParametricEq& record);

// True when the first pointCount points of a are equal to those of b (a's
// point count; null equals only null).
bool curvePointsEqual(const ParametricEq* a, const ParametricEq* b);

// Frequency in whole Hz that names point i of a curve of count points:
// 10^((i / count * 7.7832236 + 2.3025851) * 0.43429446) in single precision,
// rounded half away from zero; 6299 becomes 6298.
int curveElementFrequency(int i, int count);

// Element name "<label> <frequency> Hz" into dest (at most capacity - 1
// characters).
void curveElementName(char* dest, size_t capacity, const char* label, int i, int count);

// Settings text of a point: "%.7f", trailing zeros and then a trailing point
// removed; an empty result becomes "0".
void curvePointText(char* dest, size_t capacity, float value);

// The point of a 256-point curve whose name once carried 6299 Hz; files
// written with that name are still read.
constexpr int kCurveAliasElement = 212;
constexpr int kCurveAliasFrequency = 6299;

}  // namespace velorin
