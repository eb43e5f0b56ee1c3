// The value types of the value parameter families and their conversions.
// Each family says how a value copy is held, compared and stored, and the
// float conversions with their rounding rules.
#pragma once

#include <cstdint>
#include <cstring>

#include "params/CurveValue.h"
#include "params/TextBuffer.h"

namespace velorin {

constexpr int32_t kEnumUnknown = -9999;

// A family whose values are held as they are and compared with ==.
template <class T>
struct PlainFamily {
    using Value = T;
    using Storage = T;
    static Value get(const Storage& s) { return s; }
    static void assign(Storage& s, Value v) { s = v; }
    static bool equal(Value a, Value b) { return a == b; }
};

struct FloatFamily : PlainFamily<float> {
    static constexpr const char* kJsonType = "float";
};

struct IntFamily : PlainFamily<int64_t> {
    static constexpr const char* kJsonType = "int";
    // Decimal (strtoll base 10).
    static Value parse(const char* text);
    // current / scale.
    static float toFloat(Value v, int64_t scale);
    // scale * x + 0.125 truncated, then limited to [minimum, maximum] unless
    // maximum is -1 and minimum is 0.
    static Value fromFloat(float x, int64_t scale, int64_t minimum, int64_t maximum);
};

struct TextFamily {
    using Value = const char*;
    using Storage = TextBuffer;
    static constexpr const char* kJsonType = "string";
    static Value get(const Storage& s) { return s.c_str(); }
    static void assign(Storage& s, Value v) { s.assign(v); }
    static bool equal(Value a, Value b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
};

struct BoolFamily {
    using Value = bool;
    using Storage = uint8_t;
    static constexpr const char* kJsonType = "bool";
    static Value get(const Storage& s) { return s != 0; }
    static void assign(Storage& s, Value v) { s = v ? 1 : 0; }
    static bool equal(Value a, Value b) { return a == b; }
    // strtol base 10, non-zero is true.
    static Value parse(const char* text);
    // 1.0 or 0.0.
    static float toFloat(Value v) { return v ? 1.0f : 0.0f; }
    // x >= 0.5 is true.
    static Value fromFloat(float x) { return x >= 0.5f; }
};

struct EnumFamily : PlainFamily<int32_t> {
    static constexpr const char* kJsonType = "enum";
    // current / scale.
    static float toFloat(Value v, float scale);
    // scale * x + 0.125 (x >= 0) or - 0.125 (x < 0), truncated.
    static Value fromFloat(float x, float scale);
};

// Equaliser curves: a value is a curve record; each copy owns its own record,
// and two curves are equal when their points are.
struct CurveFamily {
    using Value = const ParametricEq*;
    using Storage = CurveValue;
    static constexpr const char* kJsonType = "peq";
    static Value get(const Storage& s) { return s.get(); }
    static void assign(Storage& s, Value v) { s.assign(v); }
    static bool equal(Value a, Value b) { return curvePointsEqual(a, b); }
};

}  // namespace velorin
