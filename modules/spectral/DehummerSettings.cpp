#include "modules/spectral/DehummerSettings.h"

namespace velorin {

void DehummerSettings::setDefaults()
{
    writeDefaults<DehummerParameters>(*this, kDehummerFields);
    clearRequest[0] = clearRequest[1] = 0;
    dataReady = 0;
    externalData[0] = externalData[1] = 0;
    for (DehummerInstanceRecord& r : instance) {
        r.length = r.overlap = r.channels = r.rate = 0;
        r.valid = 0;
        std::memset(r.minimum, 0, sizeof r.minimum);
        std::memset(r.mean, 0, sizeof r.mean);
        std::memset(r.sigma, 0, sizeof r.sigma);
    }
}

}  // namespace velorin
