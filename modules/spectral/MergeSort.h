// The stable ascending merge sort of floats that the order statistics of the
// spectral processors use.
#pragma once

#include <cstdint>

namespace velorin {

// Sorts values[first..last] (both inclusive, first <= last) ascending by a
// recursive top-down merge sort, through scratch[first..last]. Of two equal
// values the one from the lower index stays first. The left element is taken
// only when it is at most the right one, so a comparison with a NaN takes
// the right element (a NaN on the left goes after it). Nothing
// outside the range is touched in either array.
void merge_sort_range(float* values, float* scratch, int32_t first, int32_t last);

// The whole array of n values; nothing for n below 2.
void merge_sort(float* values, float* scratch, int32_t n);

}  // namespace velorin
