// Settings block of the codec output: switch, stream format, bit rates,
// redundancy, stream protection, GPS time stamping and 100 destination slots.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

constexpr int kCodecDestinations = 100;

struct alignas(64) CodecDestinationSettings {
    uint8_t enabled;  // CRVXOn
    int32_t version;  // CRVXVers
    uint8_t destinationOn[kCodecDestinations];
    char address[kCodecDestinations][65];
    int32_t interfaceChoice[kCodecDestinations];
    char interfaceName[kCodecDestinations][65];
    int32_t port[kCodecDestinations];
    int32_t multicastTtl[kCodecDestinations];
    uint8_t ristOn[kCodecDestinations];
    char advancedUrl[kCodecDestinations][129];
    int32_t ristMode[kCodecDestinations];
    char password[129];  // never saved
    char hash[33];       // never saved
    char streamKey[33];
    char description[kCodecDestinations][33];
    uint8_t plusEnabled;
    uint8_t variableBitrate;
    int32_t variableBitrateBits;
    int32_t variableBitrateQuality;
    int32_t bitrateV0;  // kbit/s
    int32_t bitrateV1;
    int32_t bitrateV4Plus;
    int32_t mpxSampleRate;  // Hz; the codec's rate until the MPX feed gives its own
    int32_t rds2Streams;    // RDS2 streams the codec carries (0..3)
    float resetInterval;    // seconds
    uint8_t protectStream;
    int32_t redundancyDelay;  // k
    int32_t redundancyCount;  // m
    int32_t rateLimitMargin;  // kbit/s
    uint8_t gpsStamping;
    int32_t gpsDeviceChoice;
    int32_t gpsBaudRate;
    char gpsDeviceName[257];
    float gpsStampingDelay;      // seconds
    float gpsClockOffset;        // seconds
    uint8_t gpo[9];

    CodecDestinationSettings()
    {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        setDefaults();
    }

    // Factory values.
    void setDefaults()
    {
        enabled = 0;
        version = 3;
        for (int n = 0; n < kCodecDestinations; ++n) {
            destinationOn[n] = n == 0;
            address[n][0] = '\0';
            interfaceChoice[n] = 0;
            interfaceName[n][0] = '\0';
            port[n] = 8854;
            multicastTtl[n] = 1;
            ristOn[n] = 0;
            std::strcpy(advancedUrl[n], "rist://127.0.0.1:8854");
            ristMode[n] = 21;
            description[n][0] = '\0';
        }
        password[0] = hash[0] = streamKey[0] = '\0';
        plusEnabled = variableBitrate = 0;
        variableBitrateBits = 32;
        variableBitrateQuality = 0;
        bitrateV0 = 320;
        bitrateV1 = 320;
        bitrateV4Plus = 256;
        mpxSampleRate = 192000;
        rds2Streams = 3;
        resetInterval = 0.5f;
        protectStream = 0;
        redundancyDelay = 64;
        redundancyCount = 4;
        rateLimitMargin = 100;
        gpsStamping = 0;
        gpsDeviceChoice = -1;
        gpsBaudRate = 9600;
        gpsDeviceName[0] = '\0';
        gpsStampingDelay = 0.05f;
        gpsClockOffset = 0.0f;
        std::memset(gpo, 0, sizeof gpo);
    }
};

namespace codec_fields {

constexpr int kGpoPins = 8;

// The GPO pins' keys: "GPOpin00" to "GPOpin07".
inline constexpr auto kGpoPinKeys = [] {
    std::array<std::array<char, 9>, kGpoPins> keys{};
    for (int pin = 0; pin < kGpoPins; ++pin) {
        const char text[] = "GPOpin";
        for (int i = 0; i < 6; ++i) keys[pin][i] = text[i];
        keys[pin][6] = static_cast<char>('0' + pin / 10);
        keys[pin][7] = static_cast<char>('0' + pin % 10);
    }
    return keys;
}();

// The row of GPO pin `Pin` (from 0): element Pin + 1 of the GPO bytes,
// whose first byte is the GPO switch.
template <int Pin>
constexpr FieldRow<CodecDestinationSettings> gpoPinRow()
{
    static_assert(Pin >= 0 && Pin < kGpoPins, "the codec has eight GPO pins");
    return switchRow<&CodecDestinationSettings::gpo, Pin + 1>(kGpoPinKeys[Pin].data());
}

}  // namespace codec_fields

// The codec output's fields that its pages set by key. The codec reads the
// block as it is (its own rules: a zero redundancy term turns redundancy off,
// the rate limit adds the margin to the stream's total), so the table holds
// the keys and the controls' ranges; no read cleans the block through it.
// The texts are rows of kCodecTextFields. A destination slot's field is one
// row for all slots, its key numbered per slot from 0.
inline constexpr FieldRow<CodecDestinationSettings> kCodecOutputFields[] = {
    switchRow<&CodecDestinationSettings::enabled>("CRVXOn"),
    plainRow<&CodecDestinationSettings::version>("CRVXVers"),
    switchRow<&CodecDestinationSettings::plusEnabled>("CRVXPlus"),
    plainRow<&CodecDestinationSettings::bitrateV0>("CRVXBaud"),
    plainRow<&CodecDestinationSettings::bitrateV1>("CRVXBau1"),
    plainRow<&CodecDestinationSettings::bitrateV4Plus>("CRVXBa4P"),
    switchRow<&CodecDestinationSettings::variableBitrate>("CRVXVBR"),
    plainRow<&CodecDestinationSettings::variableBitrateBits>("CRVXVBRB"),
    plainRow<&CodecDestinationSettings::variableBitrateQuality>("CRVXVBRM"),
    plainRow<&CodecDestinationSettings::resetInterval>("CRVXRInt", 0, 5),
    switchRow<&CodecDestinationSettings::protectStream>("CRVXPWP"),
    plainRow<&CodecDestinationSettings::redundancyDelay>("CRVXRPD", 0, 255),
    plainRow<&CodecDestinationSettings::redundancyCount>("CRVXRPO", 0, 255),
    plainRow<&CodecDestinationSettings::rateLimitMargin>("CRVXTMBS", 0, 512),
    // GPS time stamping.
    switchRow<&CodecDestinationSettings::gpsStamping>("CRVGPSON"),
    plainRow<&CodecDestinationSettings::gpsDeviceChoice>("CRVGPSSe"),
    plainRow<&CodecDestinationSettings::gpsClockOffset>("CRVGPSCO", -1, 1),
    plainRow<&CodecDestinationSettings::gpsBaudRate>("CRVGPSBa"),
    plainRow<&CodecDestinationSettings::gpsStampingDelay>("CRVGPSSO", 0, 0.5),
    // The destination slots.
    switchRow<&CodecDestinationSettings::destinationOn>("CRVOn%d"),
    switchRow<&CodecDestinationSettings::ristOn>("CRVRI%d"),
    plainRow<&CodecDestinationSettings::ristMode>("CRVXRM%02d"),
    plainRow<&CodecDestinationSettings::port>("CRVPo%d", 1, 65535),
    plainRow<&CodecDestinationSettings::multicastTtl>("CRMT%03d", 1, 255),
    plainRow<&CodecDestinationSettings::interfaceChoice>("CRVIf%d"),
    // The GPO switch and pins.
    switchRow<&CodecDestinationSettings::gpo, 0>("GPO_on"),
    codec_fields::gpoPinRow<0>(),
    codec_fields::gpoPinRow<1>(),
    codec_fields::gpoPinRow<2>(),
    codec_fields::gpoPinRow<3>(),
    codec_fields::gpoPinRow<4>(),
    codec_fields::gpoPinRow<5>(),
    codec_fields::gpoPinRow<6>(),
    codec_fields::gpoPinRow<7>(),
};
template <>
inline constexpr std::span<const FieldRow<CodecDestinationSettings>> kFieldRows<CodecDestinationSettings> =
    kCodecOutputFields;

// The codec output's texts that its pages set by key. The password and the
// hash are typed in and used at once (their pages never save or show them);
// the active stream key is kept, cut after 32 characters. A destination
// slot's text is one row for all slots, its key numbered per slot from 0.
inline constexpr TextFieldRow<CodecDestinationSettings> kCodecTextFields[] = {
    textRow<&CodecDestinationSettings::streamKey>("CRVXPWKe", 32),
    textRow<&CodecDestinationSettings::password>("CRVXPW", 128),
    textRow<&CodecDestinationSettings::hash>("CRVXKE", 32),
    textRow<&CodecDestinationSettings::gpsDeviceName>("CRVGPSDe", 256),
    textArrayRow<&CodecDestinationSettings::address>("CRVIP%d", 64),
    textArrayRow<&CodecDestinationSettings::advancedUrl>("CRVXSI%02d", 128),
    textArrayRow<&CodecDestinationSettings::description>("CRVDe%d", 32),
};
template <>
inline constexpr std::span<const TextFieldRow<CodecDestinationSettings>>
    kTextFieldRows<CodecDestinationSettings> = kCodecTextFields;

}  // namespace velorin
