#include "core/FftSpecs.h"

#include <mutex>

#include "core/AssertLog.h"

namespace velorin {

FkFftSpec32* fftSpecs[kFkMaxOrder];
int32_t fftSpecUsers = 0;
int32_t fftWorkBufferSize = 0;

void initIppOnce()
{
    fkInit();
}

void initFftSpecs()
{
    if (fftSpecUsers != 0) {
        ++fftSpecUsers;
        return;
    }
    int32_t largest = 0;
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        int specBytes = 0, initBytes = 0, workBytes = 0;
        if (fkFftGetSize32(order, &specBytes, &initBytes, &workBytes) != fkOk ||
            fkFftInit32(&fftSpecs[order - 1], order) != fkOk) {
            fftSpecs[order - 1] = nullptr;
            setLastMessage("ippsFFTInitAlloc_R_32f failed, unable to proceed.", false);
        }
        if (workBytes > largest) largest = workBytes;
    }
    fftWorkBufferSize = largest;
    fftSpecUsers = 1;
}

void releaseFftSpecs()
{
    // A release without a matching init must not drive the count below zero:
    // the next initFftSpecs would then only count up and never create specs.
    if (fftSpecUsers <= 0) return;
    if (fftSpecUsers-- != 1) return;
    for (auto& spec : fftSpecs) {
        fkFftFree32(spec);
        spec = nullptr;
    }
}

const FkFftPairSpec32* fftPairSpec(int order)
{
    static std::once_flag once[kFkMaxOrder];
    static FkFftPairSpec32* specs[kFkMaxOrder] = {};
    static int workBytes[kFkMaxOrder] = {};
    if (order < kFkMinOrder || order > kFkMaxOrder) return nullptr;
    const int i = order - 1;
    std::call_once(once[i], [i, order] {
        if (fkFftPairGetSize32(order, nullptr, &workBytes[i]) != fkOk ||
            fkFftPairInit32(&specs[i], order) != fkOk)
            specs[i] = nullptr;
    });
    return workBytes[i] <= fftWorkBufferSize ? specs[i] : nullptr;
}

uint8_t* allocFftWorkBuffer()
{
    return static_cast<uint8_t*>(fkMalloc(static_cast<size_t>(fftWorkBufferSize)));
}

}  // namespace velorin
