#include <cstdio>

#include "framework/AssertLog.h"
#include "framework/CpuFeatures.h"
#include "framework/FftSpecs.h"

int main()
{
    clearActivityText();
    initIppOnce();
    initFftSpecs();
    detectCpu();
    fprintf(stderr, "Velorin broadcast audio processor\n");
    releaseFftSpecs();
    return 0;
}
