#include "core/EditionMarkers.h"

#include <unistd.h>

namespace velorin {

bool wixEdition = false;
bool vopEdition = false;
bool standardEdition = true;

namespace {

bool markerPresent(const char* name)
{
    return access(name, F_OK) == 0;
}

}  // namespace

void probeEditionMarkers()
{
    const bool wix = markerPresent(".vn.wix");
    const bool vop = markerPresent(".vn.vop2") || markerPresent(".vn.vop4");
    wixEdition = wix;
    vopEdition = vop;
    standardEdition = !wix && !vop;
}

}  // namespace velorin
