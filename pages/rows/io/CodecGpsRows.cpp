// The "GPS" page of the codec output: GPS time stamping.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/io/IoRowKit.h"

namespace velorin {

namespace {

using namespace io_rows;

double gpsDevice(const RowContext& c) { return valueOf(c, PARAM_CRVX_GpsNmeaDeviceSelection); }
bool customGpsDevice(const RowContext& c) { return gpsDevice(c) == -1.0; }
bool systemClock(const RowContext& c) { return gpsDevice(c) == -2.0; }
bool notSystemClock(const RowContext& c) { return gpsDevice(c) != -2.0; }

bool stamping(const RowContext& c)
{
    const Parameter* p = c.parSet.parameterById(PARAM_CRVX_gps_stamping_enabled);
    return p != nullptr && p->enabled != 0 && parameterValue(p) != 0.0;
}

template <int Byte>
double statusByte(const RowContext& c)
{
    return c.parSet.statusBytes[Byte];
}

constexpr ParameterRow statusDisplay(int32_t id, const char* caption, Binding bound)
{
    ParameterRow row = codecText(id, nullptr, "", caption, 64, bound);
    row.active = stamping;
    row.flags = kNoSettingsEntry | kNotEditable;
    return row;
}

constexpr ParameterRow kRows[] = {

    when(codecOutputNotVop, page(ID_SUBLEVEL_CRVX_GPS, kMask20, 2, nullptr, "GPS")),
    when(codecOutputNotVop,
         heading(ID_OPEN_CRVX_GPS_SFN, kMask20, "Single Frequency Network (SFN) GPS synchronization")),
    when(codecOutputNotVop, heading(ID_OPEN_CRVX_GPS, kMask20, "SFN synchronization")),
    when(codecOutputNotVop, heading(ID_OPEN_CRVX_SETTINGS_GPS, kMask20, "GPS synchronization")),
    when(codecOutputNotVop,
         blockField<&ProcessorSettings::codec, &Codec::gpsStamping>(
             codecCheck(PARAM_CRVX_gps_stamping_enabled, "Quandor Corvex GPS time stamping enabled", nullptr,
                        "GPS time stamping", {}, kSwitch))),
    when(codecOutputNotVop, heading(ID_OPEN_CRVX_GPS_NMEA_PPS, kMask20, "GPS USB device")),
    when(codecOutputNotVop,
         withSaveMode(1, blockField<&ProcessorSettings::codec, &Codec::gpsDeviceChoice>(
                             codecEnum(PARAM_CRVX_GpsNmeaDeviceSelection, "Quandor Corvex GPS NMEA device",
                                       nullptr, "GPS NMEA device", &gpsDeviceOptions, 256, {})))),
    when(codecOutputNotVop,
         withSaveMode(1, withActive(customGpsDevice,
                                    blockText<&ProcessorSettings::codec, &Codec::gpsDeviceName>(codecText(
                                        PARAM_CRVX_GpsNmeaDeviceName, "Quandor Corvex GPS NMEA device name",
                                        "Device name"))))),
    when(codecOutputNotVop,
         blockField<&ProcessorSettings::codec, &Codec::gpsClockOffset>(
             {.cls = RowClass::Float, .id = PARAM_CRVX_GpsSystemClockOffset, .viewMask = kMask20,
              .caption = "System clock offset vs GPS clock",
              .label = "Quandor Corvex GPS System clock offset",
              .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                       .format = "%+.2f s"},
              .active = systemClock})),
    when(codecOutputNotVop,
         withSaveMode(1, blockField<&ProcessorSettings::codec, &Codec::gpsBaudRate>(
                             codecEnum(PARAM_CRVX_GpsNmeaDeviceBaudrate,
                                       "Quandor Corvex GPS NMEA device baud rate", nullptr, "Baudrate",
                                       &gpsBaudrateOptions, 256000, {}, notSystemClock)))),
    when(codecOutputNotVop,
         blockField<&ProcessorSettings::codec, &Codec::gpsStampingDelay>(
             {.cls = RowClass::Float, .id = PARAM_CRVX_GpsStampingDelay, .viewMask = kMask20,
              .caption = "USB reception delay",
              .label = "Quandor Corvex GPS NMEA USB timestamp reception delay",
              .args = {.kind = TYPE_FLOAT, .decimals = 3, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                       .format = "%.3f s"},
              .active = notSystemClock})),
    when(codecOutputNotVop,
         withFlags(kActiveFollowsVisibility, heading(ID_OPEN_CRVX_GPS_STATUS, kMask20, "Status"))),
    when(codecOutputNotVop,
         codecCheck(NOSAVEPARAM_has_gps_lock, nullptr, "", "GPS lock", computed(statusByte<0>), kStatusLamp,
                    stamping)),
    when(codecOutputNotVop,
         codecCheck(NOSAVEPARAM_has_nmea_timestamps, nullptr, "", "NMEA data", computed(statusByte<1>), kStatusLamp,
                    stamping)),
    when(codecOutputNotVop, statusDisplay(NOSAVEPARAM_has_nmea_timestamps_timestamp, "GPS NMEA data",
                                          field<&statusText<&ParSet::gpsTimeStamp>>())),
    when(codecOutputNotVop, statusDisplay(NOSAVEPARAM_has_gps_encoderOffset, "Remaining offset to be compensated",
                                          field<&statusText<&ParSet::gpsEncoderOffset>>())),
    when(codecOutputNotVop, statusDisplay(NOSAVEPARAM_gpsStatus_stamperSampleRate, "Average samples between NMEA",
                                          field<&statusText<&ParSet::stamperSampleRate>>())),

    when(codecOutputOnly, heading(ID_OPEN_CRVX_GPO, kMask20, "GPO")),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::gpo, 0>(
             codecCheck(PARAM_Corvex_USE_GPO, "Quandor Corvex send GPO", nullptr, "Send GPO data", {}))),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_GPO_PINS, kMask20, "GPO pins")),
    loopRow(codec_fields::kGpoPins, nullptr, codecOutputOnly),
    codecElements<&Codec::gpo, 1, codec_fields::kGpoPins>(
        {.cls = RowClass::Bool, .id = PARAM_GPO0, .idStep = 1, .viewMask = kMask20,
         .caption = {"Pin %d", Numbering::Index}, .label = {"Quandor Corvex GPO pin %d", Numbering::Index},
         .args = kSwitchArgs}),
    loopEnd(),
};

}  // namespace

RowTable codecGpsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
