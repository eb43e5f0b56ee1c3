#include "modules/spectral/MergeSort.h"

namespace velorin {

void merge_sort_range(float* values, float* scratch, int32_t first, int32_t last)
{
    const int32_t mid = (first + last) / 2;
    if (first < mid) merge_sort_range(values, scratch, first, mid);
    if (mid + 1 < last) merge_sort_range(values, scratch, mid + 1, last);
    int32_t i = first;
    int32_t j = mid + 1;
    int32_t out = first;
    while (i <= mid && j <= last) {
        // A comparison with a NaN fails and takes the right element.
        if (values[i] <= values[j])
            scratch[out++] = values[i++];
        else
            scratch[out++] = values[j++];
    }
    while (i <= mid) scratch[out++] = values[i++];
    while (j <= last) scratch[out++] = values[j++];
    for (int32_t k = first; k <= last; ++k) values[k] = scratch[k];
}

void merge_sort(float* values, float* scratch, int32_t n)
{
    if (n >= 2) merge_sort_range(values, scratch, 0, n - 1);
}

}  // namespace velorin
