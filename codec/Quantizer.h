// The quantizer of the current encoders, in double and single precision: the
// eight level tables through which residuals become signed level indices and
// back, and the two floors that rate selection sets. The operations that
// quantize and reconstruct live with the encoder (EncoderQuantizer.h).
#pragma once

#include <cstdint>

#include "codec/QuantizerLevels.h"

namespace velorin {

class CorvexContext;

template <typename T, bool Plus = true>
struct alignas(64) Quantizer {
    static constexpr T kInitialStepFloor = static_cast<T>(0.000030517578125);  // 2^-15
    static constexpr T kInitialMultiplierFloor = static_cast<T>(100000);

    explicit Quantizer(CorvexContext* codecContext)
    {
        context = codecContext;
        stepFloor = kInitialStepFloor;
        multiplierFloor = kInitialMultiplierFloor;
        fillQuantizerLevels(tables);
        for (int t = 0; t < kLevelTableCount; ++t) {
            const int32_t start = tables[t].start;
            for (int32_t i = 0; i < start; ++i)
                tables[t].levels[i] = static_cast<T>(i);
        }
    }

    CorvexContext* context;
    T multiplierFloor;
    LevelTable<T> tables[kLevelTableCount];
    T stepFloor;
};

}  // namespace velorin
