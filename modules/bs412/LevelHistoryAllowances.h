// The power limit's smallest allowances, in their 128-bit and 256-bit
// forms (the wide one only where wideRegistersAvailable()); both give the
// same bits.
#pragma once

#include <cstdint>

namespace velorin {

// For each of the four differences d[q]: out[q] = the smallest (d[q] -
// walked[j]) x scale[j] over j < steps (steps >= 1).
void smallestAllowances4(const double* walked, const double* scale, int32_t steps, const double* d,
                         double* out);
void smallestAllowances4Wide(const double* walked, const double* scale, int32_t steps, const double* d,
                             double* out);

}  // namespace velorin
