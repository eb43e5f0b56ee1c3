#include "model/ParameterKinds.h"

namespace velorin {

const ParameterKindInfo kParameterKinds[kParameterKindCount] = {
    {"TYPE_ASIOBUFFERINFO", GUI_ASIOBUFFERINFO},
    {"TYPE_AZIMUTH", GUI_AZIMUTH},
    {"TYPE_BANDPASSMINI", GUI_BANDPASSMINI},
    {"TYPE_BEGIN", GUI_UNKNOWN},
    {"TYPE_BOOL", GUI_BOOL_CHECK},
    {"TYPE_BS412", GUI_BS412},
    {"TYPE_BUTTON", GUI_BUTTON},
    {"UNKNOWN", GUI_BUTTON},
    {"TYPE_DCWAVE", GUI_DCWAVE},
    {"TYPE_DEC", GUI_DEC},
    {"TYPE_DISPLAYDBS", GUI_DISPLAYDBS},
    {"TYPE_DISPLAYONE", GUI_DISPLAYONE},
    {"TYPE_DISPLAYTEXT", GUI_STRING},
    {"TYPE_DISPLAYTWO", GUI_DISPLAYTWO},
    {"TYPE_ENUM", GUI_ENUM},
    {"TYPE_FLOAT", GUI_SLIDER},
    {"TYPE_FLOATDB", GUI_SLIDER},
    {"TYPE_FLOATINVDISP", GUI_SLIDER},
    {"TYPE_FLOATREV", GUI_SLIDER},
    {"TYPE_FMHISS", GUI_FMHISS},
    {"TYPE_GONIO", GUI_GONIO},
    {"TYPE_HEX", GUI_HEX},
    {"TYPE_HR", GUI_HEADER},
    {"TYPE_INT", GUI_SLIDER},
    {"TYPE_LINK", GUI_LINK},
    {"TYPE_LISTMANAGER", GUI_LISTMANAGER},
    {"TYPE_MBBANDS", GUI_MBBANDS},
    {"TYPE_MPX", GUI_MPX},
    {"TYPE_PEQ", GUI_PEQ},
    {"TYPE_PHASEROTATOR", GUI_PHASEROTATOR},
    {"TYPE_PRECLIP", GUI_PRECLIP},
    {"TYPE_PRESETS", GUI_PRESETS},
    {"TYPE_QUESTION", GUI_QUESTION},
    {"TYPE_RDS", GUI_RDS},
    {"TYPE_RESAMPLE", GUI_RESAMPLE},
    {"TYPE_RF", GUI_RF},
    {"TYPE_SPECTRUM", GUI_SPECTRUM},
    {"TYPE_STRING", GUI_STRING},
    {"TYPE_SUBLEVEL", GUI_SUBLEVEL},
    {"TYPE_QUANDORKOEKERROR", GUI_QUANDORKOEKERROR},
    {"TYPE_TILT", GUI_SLIDER},
    {"TYPE_CRVXRECEIVER", GUI_CRVXRECEIVER},
    {"TYPE_WARNING", GUI_WARNING},
    {"TYPE_WARNINGMINI", GUI_WARNINGMINI},
    {"TYPE_WAVE", GUI_WAVE},
};

const char* parameterTypeName(int kind)
{
    if (kind < 0 || kind >= kParameterKindCount) return "UNKNOWN";
    return kParameterKinds[kind].name;
}

int32_t parameterGuiClass(int kind)
{
    if (kind < 0 || kind >= kParameterKindCount) return GUI_UNKNOWN;
    return kParameterKinds[kind].guiClass;
}

}  // namespace velorin
