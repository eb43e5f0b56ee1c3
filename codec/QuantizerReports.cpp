#include <cstdio>

#include "codec/CodecReports.h"
#include "codec/Quantizer.h"

namespace velorin {

void checkQualityScaleFactors(CodecReports* reports, double s0, double s1, double aligned)
{
    if (!reports) return;
    char text[512];
    if (std::snprintf(text, sizeof text, "Incorrect quality scale factors: %f %f, setting to %f", s0, s1,
                      aligned) < 0) {
        std::fputs("Logging error\n", stderr);
        return;
    }
    reports->log(CodecLogLevel::Critical, text);
}

}  // namespace velorin
