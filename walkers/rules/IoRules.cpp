// The web interface, I/O and codec pages: the encoder switch restarts the
// codec's frame counter, the stream key is kept to 32 characters and goes
// to the codec only when a client changed it, the unsaved password and hash
// are never shown back, destination changes mark their slot used and give
// the slot its interface name, the rate limit shows its offset and the
// statistics come from the codec's measured rates.
#include <cmath>
#include <cstring>

#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "params/PEnum.h"
#include "params/PInt.h"
#include "params/PListManager.h"
#include "params/PString.h"
#include "params/TextBuffer.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

constexpr size_t kStreamKeyLength = 32;
constexpr int kDestinationSlots = 100;
constexpr int kTtlSlots = 30;

const ParameterRow& rowOf(const RowContext& c)
{
    return *c.parSet.rowPositions[static_cast<size_t>(c.parSet.indexOfId(c.parameter->id))].row;
}

// The encoder state as the walk sees it (off while hidden): a state that
// differs from the one the tree remembers gives the codec a new frame
// counter, once per switch, in whichever walker first sees it.
void followEncoder(const RowContext& c)
{
    const uint8_t on = c.parameter->enabled != 0 && parameterValue(c.parameter) != 0.0 ? 1 : 0;
    if (on == c.parSet.codecEncoderSeen) return;
    if (c.sources.codec != nullptr) c.sources.codec->randomizeFrameCounter();
    c.parSet.codecEncoderSeen = on;
}

void loadEncoder(const RowContext& c)
{
    loadFromBinding(c, rowOf(c));
    followEncoder(c);
}

void storeEncoder(const RowContext& c)
{
    storeToBinding(c, rowOf(c));
    followEncoder(c);
}

bool greyEncoder(const RowContext& c)
{
    followEncoder(c);
    return c.parameter->active != 0;
}

// The settings' key: at most 32 characters, whatever the record holds.
char* settingsKey(const RowContext& c)
{
    if (c.sources.settings == nullptr) return nullptr;
    char* key = c.sources.settings->codec.streamKey;
    key[kStreamKeyLength] = '\0';
    return key;
}

void loadKey(const RowContext& c)
{
    if (char* key = settingsKey(c)) setTextIfDifferent(c.parameter, key);
}

// A key whose first 32 characters changed goes to the codec; the codec is
// never asked twice for the same key.
void storeKey(const RowContext& c)
{
    char* key = settingsKey(c);
    if (key == nullptr) return;
    const char* text = static_cast<PString*>(c.parameter)->text();
    if (std::strncmp(key, text, kStreamKeyLength) == 0) return;
    copyTextBounded(key, kStreamKeyLength, text);
    if (c.sources.codec != nullptr) c.sources.codec->validateAndSetStreamKey(key);
}

// The unsaved password and hash are typed in and used; they are never shown
// back to clients.
void loadUnsavedSecret(const RowContext& c)
{
    setTextIfDifferent(c.parameter, "");
}

void loadZero(const RowContext& c)
{
    setParameterValue(c.parameter, 0);
}

void markDestinationUsed(const RowContext& c)
{
    if (auto* list = dynamic_cast<PListManager*>(c.parSet.parameterById(PARAM_CRVX_OUTPUTCOUNT)))
        if (c.index >= 0) list->markUsed(c.index);
}

// The interface name of a slot: the settings text of the chosen interface;
// "Automatic" is none, and the appliance's port names are its devices.
void takeInterfaceName(const RowContext& c)
{
    markDestinationUsed(c);
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kDestinationSlots) return;
    const char* key = static_cast<PEnum*>(c.parameter)->keyText();
    if (std::strcmp(key, "Automatic") == 0) key = "";
    if (c.conditions.vopEdition != 0) {
        if (std::strcmp(key, "ETH 1/2") == 0) key = "bond0";
        else if (std::strcmp(key, "ETH 4") == 0) key = "enp5s0";
    }
    char* name = c.sources.settings->codec.interfaceName[c.index];
    if (std::strcmp(name, key) != 0) copyTextBounded(name, 64, key);
}

void showRateOffset(const RowContext& c)
{
    const int64_t offset = c.sources.codecStatus().totalBitrate;
    static_cast<PInt*>(c.parameter)->setDisplayOffset(offset);
}

void loadRateLimit(const RowContext& c)
{
    loadFromBinding(c, rowOf(c));
    showRateOffset(c);
}

void storeRateLimit(const RowContext& c)
{
    storeToBinding(c, rowOf(c));
    showRateOffset(c);
}

// "%d kbit/s" of a measured rate rounded half up; empty until the codec has
// measured long enough.
template <bool Average>
void loadBitRate(const RowContext& c)
{
    double average = -1.0;
    double total = -1.0;
    const bool measured = c.sources.codec != nullptr && c.sources.codec->bitRates(&average, &total);
    const char* text = "";
    if (measured) {
        const float rate = static_cast<float>(Average ? average : total);
        const float kbits = rate * 0.001f + 0.5f;
        text = kbits >= 0.0f && kbits < 2.0e9f
                   ? c.parSet.formatString("%d kbit/s", static_cast<int>(kbits))
                   : "";
    }
    setTextIfDifferent(c.parameter, text);
}

// ---- visibility ----

bool encoder(const RowContext& c) { return enabledAndOn(c, PARAM_CRVX_Encoder_Enabled); }
bool plus(const RowContext& c) { return enabledAndOn(c, PARAM_CRVX_PlusEnabled); }
double version(const RowContext& c) { return valueOf(c, PARAM_CRVX_Version); }
bool gps(const RowContext& c) { return enabledAndOn(c, PARAM_CRVX_gps_stamping_enabled); }
double gpsDevice(const RowContext& c) { return valueOf(c, PARAM_CRVX_GpsNmeaDeviceSelection); }

const CodecDestinationSettings* codecSettings(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->codec : nullptr;
}

bool webOn(const RowContext& c) { return enabledAndOn(c, PARAM_WebserverEnable); }

// The encoder switch is offered with the FM output and one of its encoders;
// a tree without the signal pages offers it always.
bool showEncoder(const RowContext& c)
{
    followEncoder(c);
    if (c.parSet.parameterById(PARAM_FM_Enabled) == nullptr) return true;
    return enabledAndOn(c, PARAM_FM_Enabled) &&
           (enabledAndOn(c, PARAM_FM_RdsEncoder) || enabledAndOn(c, PARAM_FM_StereoEncoder));
}

bool showPlus(const RowContext& c) { return encoder(c) && version(c) > 2.0; }
bool showRateV0(const RowContext& c) { return encoder(c) && version(c) == 0.0; }
bool showRateV1(const RowContext& c) { return encoder(c) && version(c) > 0.0 && !plus(c); }
bool variableRate(const RowContext& c) { return enabledAndOn(c, PARAM_CRVX_VariableBitrate); }

bool showProtection(const RowContext& c)
{
    return encoder(c) && c.sources.codecStatus().protectionPossible != 0;
}

bool showKey(const RowContext& c) { return enabledAndOn(c, PARAM_CRVX_PasswordProtectStream); }
bool showPasswordApply(const RowContext& c) { return codecSettings(c) != nullptr && codecSettings(c)->password[0] != 0; }
bool showHashApply(const RowContext& c) { return codecSettings(c) != nullptr && codecSettings(c)->hash[0] != 0; }
bool hidden(const RowContext&) { return false; }

// One destination: whether it sends, whether it sends over RIST, and the
// RIST mode that then decides which fields apply.
struct Destination {
    bool used;
    bool rist;
    int32_t mode;
};

constexpr int32_t kRistAdvancedMode = 23;

Destination destinationOf(const RowContext& c, int32_t n)
{
    const bool offer = codecSettings(c) != nullptr && c.sources.codecStatus().ristAvailable != 0;
    Destination d;
    d.used = encoder(c) && enabledAndOn(c, familyMemberId(PARAM_CRVX_Enabled_0, n));
    d.rist = offer && enabledAndOn(c, familyMemberId(PARAM_CRVX_RIST_0, n));
    d.mode = d.rist ? static_cast<int32_t>(valueOf(c, familyMemberId(PARAM_CRVX_Decoder_Port_RistMode_0, n))) : 0;
    return d;
}

bool showRistSwitch(const RowContext& c)
{
    return codecSettings(c) != nullptr && c.sources.codecStatus().ristAvailable != 0 &&
           enabledAndOn(c, familyMemberId(PARAM_CRVX_Enabled_0, c.index));
}
bool showRistMode(const RowContext& c) { return enabledAndOn(c, familyMemberId(PARAM_CRVX_RIST_0, c.index)); }
bool showAdvancedUrl(const RowContext& c)
{
    const Destination d = destinationOf(c, c.index);
    return d.rist && d.mode == kRistAdvancedMode && d.used;
}
bool showAddress(const RowContext& c)
{
    const Destination d = destinationOf(c, c.index);
    return d.used && (!d.rist || d.mode == 0 || d.mode == 11 || d.mode == 21);
}
bool showPort(const RowContext& c)
{
    const Destination d = destinationOf(c, c.index);
    return d.used && d.mode != kRistAdvancedMode;
}
bool showPlainField(const RowContext& c)
{
    const Destination d = destinationOf(c, c.index);
    return d.used && (!d.rist || d.mode == 0);
}
bool showName(const RowContext& c) { return destinationOf(c, c.index).used; }

// Some destination in use sends without RIST or in RIST mode 0.
bool plainDestination(const RowContext& c)
{
    const auto* list = dynamic_cast<const PListManager*>(c.parSet.parameterById(PARAM_CRVX_OUTPUTCOUNT));
    const int64_t count = list != nullptr ? list->count() : 0;
    for (int32_t n = 0; n < count && n < kDestinationSlots; ++n) {
        const Destination d = destinationOf(c, n);
        if (!d.rist || d.mode == 0) return true;
    }
    return false;
}

bool errorCorrection(const RowContext& c)
{
    return encoder(c) && valueOf(c, PARAM_CRVX_RedundancyPacketDelay) > 0 &&
           valueOf(c, PARAM_CRVX_RedundancyPacketOverhead) > 0;
}
bool showRecoveryCounts(const RowContext& c) { return encoder(c) && plainDestination(c); }
bool showRecoveryResult(const RowContext& c) { return plainDestination(c) && errorCorrection(c); }
bool showRateLimit(const RowContext& c)
{
    showRateOffset(c);
    return showRecoveryResult(c);
}

bool showDeviceName(const RowContext& c)
{
    return gpsDevice(c) == -1.0 && c.parSet.parameterById(PARAM_CRVX_GpsNmeaDeviceSelection)->enabled != 0;
}
bool showClockOffset(const RowContext& c)
{
    return gpsDevice(c) == -2.0 && c.parSet.parameterById(PARAM_CRVX_GpsNmeaDeviceSelection)->enabled != 0;
}
bool nmeaData(const RowContext& c) { return enabledAndOn(c, NOSAVEPARAM_has_nmea_timestamps); }
bool gpoOn(const RowContext& c) { return enabledAndOn(c, PARAM_Corvex_USE_GPO); }

constexpr WalkerRules kRules[] = {
    shownWhen(PARAM_WebserverPort, webOn),
    shownWhen(PARAM_WebServer_Whitelist, webOn),
    shownWhen(ID_SUBLEVEL_CRVX_PHR_STREAM, encoder),
    shownWhen(ID_SUBLEVEL_CRVX_PHR_TOP, encoder),
    shownWhen(ID_SUBLEVEL_CRVX_PHR, encoder),
    shownWhen(PARAM_CRVX_Version, encoder),
    shownWhen(PARAM_CRVX_PlusEnabled, showPlus),
    shownWhen(PARAM_CRVX_Bitrate_V0, showRateV0),
    shownWhen(PARAM_CRVX_Bitrate_V1, showRateV1),
    shownWhen(PARAM_CRVX_Bitrate_V4PLUS, plus),
    shownWhen(PARAM_CRVX_VariableBitrate, plus),
    shownWhen(PARAM_CRVX_VariableBitrateBits, variableRate),
    shownWhen(PARAM_CRVX_VariableBitrateQuality, variableRate),
    shownWhen(PARAM_CRVX_ResetInterval, encoder),
    shownWhen(ID_OPEN_CRVX_SECURITY, encoder),
    shownWhen(ID_OPEN_CRVX_SECURITY_TOP, encoder),
    shownWhen(PARAM_CRVX_PasswordProtectStream, showProtection),
    shownWhen(NOSAVEPARAM_CRVX_NOHASH, encoder),
    shownWhen(NOSAVEPARAM_CRVX_Password_Apply, showPasswordApply),
    shownWhen(NOSAVEPARAM_CRVX_Hash_Apply, showHashApply),
    shownWhen(ID_OPEN_CRVX, encoder),
    shownWhen(PARAM_CRVX_OUTPUTCOUNT, encoder),
    shownWhen(ID_SUBLEVEL_CRVX_PHR_RECOVERY, encoder),
    shownWhen(PARAM_CRVX_RedundancyPacketDelay, showRecoveryCounts),
    shownWhen(PARAM_CRVX_RedundancyPacketOverhead, showRecoveryCounts),
    shownWhen(NOSAVEPARAM_CRVX_FEC_INFO, showRecoveryResult),
    shownWhen(ID_OPEN_CRVX_GPS_SFN, encoder),
    shownWhen(ID_OPEN_CRVX_GPS, encoder),
    shownWhen(ID_OPEN_CRVX_SETTINGS_GPS, encoder),
    shownWhen(PARAM_CRVX_gps_stamping_enabled, encoder),
    shownWhen(ID_OPEN_CRVX_GPS_NMEA_PPS, gps),
    shownWhen(PARAM_CRVX_GpsNmeaDeviceSelection, gps),
    shownWhen(PARAM_CRVX_GpsNmeaDeviceName, showDeviceName),
    shownWhen(PARAM_CRVX_GpsSystemClockOffset, showClockOffset),
    shownWhen(PARAM_CRVX_GpsNmeaDeviceBaudrate, gps),
    shownWhen(PARAM_CRVX_GpsStampingDelay, gps),
    shownWhen(ID_OPEN_CRVX_GPS_STATUS, gps),
    shownWhen(NOSAVEPARAM_has_gps_lock, gps),
    shownWhen(NOSAVEPARAM_has_nmea_timestamps, gps),
    shownWhen(NOSAVEPARAM_has_nmea_timestamps_timestamp, nmeaData),
    shownWhen(NOSAVEPARAM_has_gps_encoderOffset, nmeaData),
    shownWhen(NOSAVEPARAM_gpsStatus_stamperSampleRate, nmeaData),
    shownWhen(ID_OPEN_CRVX_GPO, encoder),
    shownWhen(PARAM_Corvex_USE_GPO, encoder),
    shownWhen(ID_OPEN_CRVX_GPO_PINS, gpoOn),
    shownWhen(PARAM_GPO0, gpoOn, 8),

    {.id = PARAM_CRVX_Encoder_Enabled, .load = loadEncoder, .store = storeEncoder, .visibility = showEncoder,
     .greying = greyEncoder},
    {.id = PARAM_CRVX_Key, .load = loadKey, .store = storeKey, .visibility = showKey},
    {.id = NOSAVEPARAM_CRVX_Password, .load = loadUnsavedSecret},
    {.id = NOSAVEPARAM_CRVX_Hash, .load = loadUnsavedSecret},
    {.id = PARAM_CRVX_MulticastTTL_dummy, .load = loadZero, .visibility = hidden},
    {.id = PARAM_CRVX_Enabled_0, .count = kDestinationSlots, .visibility = encoder, .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_RIST_0, .count = kDestinationSlots, .visibility = showRistSwitch, .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_Decoder_Port_RistMode_0, .count = kDestinationSlots, .visibility = showRistMode,
     .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_EncoderDecoder_RIST_AdvancedURL_0, .count = kDestinationSlots, .visibility = showAdvancedUrl,
     .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_IP_0, .count = kDestinationSlots, .visibility = showAddress, .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_Port_0, .count = kDestinationSlots, .visibility = showPort, .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_MulticastTTL_0, .count = kTtlSlots, .visibility = showPlainField, .changed = markDestinationUsed,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_Interface_0, .count = kDestinationSlots, .visibility = showPlainField,
     .changed = takeInterfaceName,
     .changedWalkers = kLoadStore},
    {.id = PARAM_CRVX_TRPMaxBytesPerSecond, .load = loadRateLimit, .store = storeRateLimit, .visibility = showRateLimit},
    shownWhen(PARAM_CRVX_NAME_0, showName, kDestinationSlots),
    {.id = NOSAVEPARAM_CRVX_STATS_AVG_BITRATE, .load = loadBitRate<true>},
    {.id = NOSAVEPARAM_CRVX_STATS_TTL_BITRATE, .load = loadBitRate<false>},
};

}  // namespace

WalkerRuleTable ioWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
