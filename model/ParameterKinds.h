// The 45 parameter kinds: their names and the GUI class a client draws for each.
#pragma once

#include <cstdint>

namespace velorin {

enum ParameterKind : int32_t {
    TYPE_ASIOBUFFERINFO = 0,
    TYPE_AZIMUTH = 1,
    TYPE_BANDPASSMINI = 2,
    TYPE_BEGIN = 3,
    TYPE_BOOL = 4,
    TYPE_BS412 = 5,
    TYPE_BUTTON = 6,
    // 7 has no name of its own.
    TYPE_DCWAVE = 8,
    TYPE_DEC = 9,
    TYPE_DISPLAYDBS = 10,
    TYPE_DISPLAYONE = 11,
    TYPE_DISPLAYTEXT = 12,
    TYPE_DISPLAYTWO = 13,
    TYPE_ENUM = 14,
    TYPE_FLOAT = 15,
    TYPE_FLOATDB = 16,
    TYPE_FLOATINVDISP = 17,
    TYPE_FLOATREV = 18,
    TYPE_FMHISS = 19,
    TYPE_GONIO = 20,
    TYPE_HEX = 21,
    TYPE_HR = 22,
    TYPE_INT = 23,
    TYPE_LINK = 24,
    TYPE_LISTMANAGER = 25,
    TYPE_MBBANDS = 26,
    TYPE_MPX = 27,
    TYPE_PEQ = 28,
    TYPE_PHASEROTATOR = 29,
    TYPE_PRECLIP = 30,
    TYPE_PRESETS = 31,
    TYPE_QUESTION = 32,
    TYPE_RDS = 33,
    TYPE_RESAMPLE = 34,
    TYPE_RF = 35,
    TYPE_SPECTRUM = 36,
    TYPE_STRING = 37,
    TYPE_SUBLEVEL = 38,
    TYPE_QUANDORKOEKERROR = 39,
    TYPE_TILT = 40,
    TYPE_CRVXRECEIVER = 41,
    TYPE_WARNING = 42,
    TYPE_WARNINGMINI = 43,
    TYPE_WAVE = 44,
};

constexpr int kParameterKindCount = 45;

// Index into the client's WIDGETTYPE list.
enum GuiClass : int32_t {
    GUI_ASIOBUFFERINFO = 0,
    GUI_AZIMUTH = 1,
    GUI_BANDPASSMINI = 2,
    GUI_BOOL_CHECK = 3,
    GUI_BOOL_STATUS = 4,
    GUI_BOOL_SWITCH = 5,
    GUI_BS412 = 6,
    GUI_BUTTON = 7,
    GUI_DCWAVE = 8,
    GUI_DEC = 9,
    GUI_DISPLAYDBS = 10,
    GUI_DISPLAYONE = 11,
    GUI_DISPLAYTWO = 12,
    GUI_ENUM = 13,
    GUI_PRESETS = 14,
    GUI_FMHISS = 15,
    GUI_GONIO = 16,
    GUI_HEADER = 17,
    GUI_HEX = 18,
    GUI_LINK = 19,
    GUI_LISTMANAGER = 20,
    GUI_MBBANDS = 21,
    GUI_CRVXRECEIVER = 22,
    GUI_MPX = 23,
    GUI_PEQ = 24,
    GUI_PHASEROTATOR = 25,
    GUI_PRECLIP = 26,
    GUI_QUESTION = 27,
    GUI_RDS = 28,
    GUI_RESAMPLE = 29,
    GUI_RF = 30,
    GUI_SLIDER = 31,
    GUI_SPECTRUM = 32,
    GUI_STRING = 33,
    GUI_QUANDORKOEKERROR = 34,
    GUI_WARNING = 35,
    GUI_WARNINGMINI = 36,
    GUI_WAVE = 37,
    GUI_UNKNOWN = 38,
    GUI_SUBLEVEL = 39,
};

struct ParameterKindInfo {
    const char* name;
    int32_t guiClass;
};

// One row per kind, in kind order.
extern const ParameterKindInfo kParameterKinds[kParameterKindCount];

// The kind's name; "UNKNOWN" for kind 7 and for any kind outside 0..44.
const char* parameterTypeName(int kind);

// The kind's GUI class; GUI_UNKNOWN for any kind outside 0..44.
int32_t parameterGuiClass(int kind);

}  // namespace velorin
