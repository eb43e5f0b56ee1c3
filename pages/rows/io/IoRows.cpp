// The web interface page, the top I/O page with its output overrides, and
// the codec page: encoder, version and bit rates, stream protection, up to
// 100 destinations, error recovery, rate limit, GPS time stamping, GPO pins
// and statistics.
#include <cmath>
#include <cstdio>

#include "chain/ProcessorSettings.h"
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "params/PInt.h"
#include "params/PListManager.h"

namespace velorin {

namespace {

using Codec = CodecDestinationSettings;
constexpr int kTtlDestinations = 30;
constexpr int64_t kDestinations = 100;
constexpr int64_t kVopDestinations = 2;
constexpr double kFecSecondsPerPacket = 0.010625074;
constexpr double kFecBaseSeconds = 0.09;

int64_t destinationCount(const TreeConditions& c)
{
    return c.vopEdition != 0 ? kVopDestinations : kDestinations;
}

int32_t destinations(const RowContext& c)
{
    auto* list = dynamic_cast<PListManager*>(c.parSet.parameterById(PARAM_CRVX_OUTPUTCOUNT));
    return list != nullptr ? list->maximum() : 0;
}

int32_t* destinationTally(const RowContext& c)
{
    return &c.parSet.codecOutputCount;
}

// The stored active key, cut after 32 characters.
void cutStoredKey(const RowContext& c)
{
    if (c.sources.settings != nullptr) c.sources.settings->codec.streamKey[32] = '\0';
}

// Right after the encoder switch: a switch that differs from the state the
// tree remembers gives the codec a random frame counter.
void rememberEncoderState(const RowContext& c)
{
    const uint8_t on = c.parameter->enabled != 0 && parameterValue(c.parameter) != 0.0 ? 1 : 0;
    if (on == c.parSet.codecEncoderSeen) return;
    if (c.sources.codec != nullptr) c.sources.codec->randomizeFrameCounter();
    c.parSet.codecEncoderSeen = on;
}

void applyRateLimitOffset(const RowContext& c)
{
    if (auto* limit = dynamic_cast<PInt*>(c.parameter)) {
        const int64_t offset = c.sources.settings != nullptr ? c.sources.settings->codec.totalBitrate : 0;
        limit->setDisplayOffset(offset);
    }
}

bool encoderOn(const RowContext& c)
{
    const Parameter* p = c.parSet.parameterById(PARAM_CRVX_Encoder_Enabled);
    return p != nullptr && p->enabled != 0 && parameterValue(p) != 0.0;
}

const char* fecInformation(const RowContext& c)
{
    const double delay = valueOf(c, PARAM_CRVX_RedundancyPacketDelay);
    const double overhead = valueOf(c, PARAM_CRVX_RedundancyPacketOverhead);
    if (!encoderOn(c) || delay <= 0 || overhead <= 0) return "";
    return c.parSet.formatString("Minimum required decoder latency for error correction: %.1f seconds",
                                 delay * kFecSecondsPerPacket + kFecBaseSeconds);
}

template <bool Average>
const char* bitRateText(const RowContext& c)
{
    double average = -1.0;
    double total = -1.0;
    if (c.sources.codec == nullptr || !c.sources.codec->bitRates(&average, &total))
        return "Waiting for sufficient data";
    const double rate = Average ? average : total;
    return c.parSet.formatString("%d kbit/s", static_cast<int>(std::lround(rate * 0.001)));
}

double versionValue(const RowContext& c) { return valueOf(c, PARAM_CRVX_Version); }
bool plusOn(const RowContext& c) { return valueOf(c, PARAM_CRVX_PlusEnabled) != 0.0; }
bool versionOne(const RowContext& c) { return versionValue(c) == 0.0; }
bool laterVersionWithoutPlus(const RowContext& c) { return versionValue(c) >= 1.0 && !plusOn(c); }
bool variableBitrateOn(const RowContext& c) { return valueOf(c, PARAM_CRVX_VariableBitrate) != 0.0; }

bool protectionWithoutKey(const RowContext& c)
{
    return valueOf(c, PARAM_CRVX_PasswordProtectStream) != 0.0 && textOf(c, PARAM_CRVX_Key)[0] == '\0';
}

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

template <char (ParSet::*Text)[ParSet::kStatusTextSize]>
char (*statusText(const RowContext& c))[ParSet::kStatusTextSize]
{
    return &(c.parSet.*Text);
}

template <int Pin>
uint8_t* gpoFlag(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->codec.gpo[Pin] : nullptr;
}

uint8_t* gpoPin(const RowContext& c)
{
    return c.sources.settings != nullptr && c.index >= 0 ? &c.sources.settings->codec.gpo[1 + c.index] : nullptr;
}

constexpr ParameterRow codecRow(RowClass cls, int32_t id, const char* label, const char* key, const char* caption,
                                Binding bound)
{
    ParameterRow row = valueRow(cls, id, kMask20, label, key, caption);
    row.bound = bound;
    return row;
}

// A text typed in and used at once, never written to a file or shown back.
constexpr ParameterRow unsavedSecret(ParameterRow row)
{
    row.flags = kNoSettingsEntry | kSecretText;
    row.saveMode = 0;
    return row;
}

constexpr ParameterRow codecEnum(int32_t id, const char* label, const char* key, const char* caption,
                                 const OptionList* list, double scale, Binding bound, RowRule active = nullptr)
{
    ParameterRow row = codecRow(RowClass::Enum, id, label, key, caption, bound);
    row.args.list = list;
    row.args.scale = scale;
    row.active = active;
    return row;
}

constexpr ParameterRow codecText(int32_t id, const char* label, const char* key, const char* caption,
                                 int32_t maxLength, Binding bound)
{
    ParameterRow row = codecRow(RowClass::String, id, label, key, caption, bound);
    row.args.maxLength = maxLength;
    row.args.format = "%s";
    return row;
}

constexpr ParameterRow codecCheck(int32_t id, const char* label, const char* key, const char* caption, Binding bound,
                                  uint8_t style = kCheckBox, RowRule active = nullptr)
{
    ParameterRow row = codecRow(RowClass::Bool, id, label, key, caption, bound);
    row.args.style = style;
    row.active = active;
    return row;
}

constexpr ParameterRow statusDisplay(int32_t id, const char* caption, Binding bound)
{
    ParameterRow row = codecText(id, nullptr, "", caption, 64, bound);
    row.active = stamping;
    row.flags = kNoSettingsEntry | kNotEditable;
    return row;
}

constexpr ParameterRow button(int32_t id, uint64_t mask, const char* caption, void (*action)(void*, int),
                              ActionContext context)
{
    ParameterRow row;
    row.cls = RowClass::Button;
    row.id = id;
    row.viewMask = mask;
    row.caption = caption;
    row.args.kind = TYPE_BUTTON;
    row.args.action = action;
    row.args.context = context;
    return row;
}

constexpr ListEntryCallbacks kDestinationCallbacks{clearCodecDestination, moveCodecDestination,
                                                   setCodecDestinationPresent, codecDestinationDeletable};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Configuration),
    when(standaloneOnly, page(ID_SUBLEVEL_GLOBAL_WEB, kMask100, 1, "Web interface", "Web interface")),
    when(standaloneOnly, heading(ID_OPEN_WEB, kMask100, "Web interface")),
    when(standaloneOnly,
         {.cls = RowClass::Bool, .id = PARAM_WebserverEnable, .viewMask = kMask100, .caption = "Enable web interface",
          .label = "Enable web interface", .key = "WebEnab", .args = {.style = kSwitch},
          .bound = processorField<&ProcessorFields::webEnabled>(), .flags = kConfigurationSetting, .viewMode = 1,
          .saveMode = 0}),
    when(standaloneOnly,
         {.cls = RowClass::Dec, .id = PARAM_WebserverPort, .viewMask = kMask100, .caption = "Port", .label = "Port",
          .key = "WebPort", .args = {.decimals = 5, .format = "%d", .setMinimum = 1, .setMaximum = 65535},
          .bound = processorField<&ProcessorFields::webPort>(), .flags = kConfigurationSetting, .viewMode = 1,
          .saveMode = 1}),
    when(standaloneOnly,
         {.cls = RowClass::String, .id = PARAM_WebServer_Whitelist, .viewMask = kMask100, .caption = "Whitelist",
          .label = "Whitelist", .key = "WebWhite", .args = {.format = "%s", .maxLength = 1024},
          .bound = processorField<&ProcessorFields::allowList>(), .flags = kConfigurationSetting | kAllowNewlines,
          .viewMode = 1, .saveMode = 1}),

    page(ID_SUBLEVEL_IO, kMask20, 0, "I/O", "I/O"),
    sectionRow(SettingsSection::SoundcardInput),
    heading(ID_OPEN_SC_MANAGEMENT, kMask20, "Miscellaneous"),
    {.cls = RowClass::Bool, .id = NOSAVEPARAM__watchcat_overrule_winampoutput, .viewMask = kMask20, .caption = "",
     .key = "", .bound = configurationField<&ConfigurationSettings::outputOverride>(), .flags = kNoSettingsEntry},
    {.cls = RowClass::Enum, .id = NOSAVEPARAM__watchcat_overrule_winampoutput_target, .viewMask = kMask20,
     .caption = "", .key = "", .args = {.scale = 10, .list = &watchcatOutputTargetOptions},
     .bound = configurationField<&ConfigurationSettings::outputOverrideSource>(), .flags = kNoSettingsEntry},
    sectionRow(SettingsSection::Corvex),

    when(codecOutputOnly,
         withActive(fmModeActive, page(ID_SUBLEVEL_CRVX, kMask20, 1, "\xC2\xB5" "Corvex", "\xC2\xB5" "Corvex"))),
    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR_STREAM, kMask20, "Stream")),
    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR_TOP, kMask20, "Stream")),
    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR, kMask20, "Quality settings")),
    when(codecOutputOnly,
         [] {
             ParameterRow row = codecCheck(PARAM_CRVX_Encoder_Enabled, "Quandor Corvex Enabled", "CRVXOn",
                                           "\xC2\xB5" "Corvex Enabled", settingsField<&ProcessorSettings::codec, &Codec::enabled>(),
                                           kSwitch);
             row.after = rememberEncoderState;
             return row;
         }()),
    when(codecOutputOnly,
         codecEnum(PARAM_CRVX_Version, "Quandor Corvex  version", "CRVXVers", "Version", &crvxVersionOptions, 1024,
                   settingsField<&ProcessorSettings::codec, &Codec::version>())),
    when(codecOutputOnly,
         codecCheck(PARAM_CRVX_PlusEnabled, "Use Quandor Corvex Plus", "CRVXPlus", "Encode Corvex+ (very low bitrates)",
                    settingsField<&ProcessorSettings::codec, &Codec::plusEnabled>())),
    when(codecOutputOnly,
         codecEnum(PARAM_CRVX_Bitrate_V0, "Quandor Corvex Bitrate", "CRVXBaud", "Bitrate (V1)", &crvxBitrateV1Options,
                   4096, settingsField<&ProcessorSettings::codec, &Codec::bitrateV0>(), versionOne)),
    when(codecOutputOnly,
         codecEnum(PARAM_CRVX_Bitrate_V1, "Quandor Corvex Bitrate V2", "CRVXBau1", "Bitrate", &crvxBitrateV2Options,
                   4096, settingsField<&ProcessorSettings::codec, &Codec::bitrateV1>(), laterVersionWithoutPlus)),
    when(codecOutputOnly,
         codecEnum(PARAM_CRVX_Bitrate_V4PLUS, "Quandor Corvex Bitrate Corvex Plus", "CRVXBa4P", "Bitrate",
                   &crvxPlusBitrateOptions, 4096, settingsField<&ProcessorSettings::codec, &Codec::bitrateV4Plus>(),
                   plusOn)),
    when(codecOutputOnly,
         codecCheck(PARAM_CRVX_VariableBitrate, "Use Quandor Corvex Plus variable bitrate", "CRVXVBR",
                    "Variable bitrate", settingsField<&ProcessorSettings::codec, &Codec::variableBitrate>(), kCheckBox,
                    plusOn)),
    when(codecOutputOnly,
         codecEnum(PARAM_CRVX_VariableBitrateBits, "Use Quandor Corvex Plus variable bitrate - Noise level", "CRVXVBRB",
                   "VBR noise threshold", &crvxVbrNoiseThresholdOptions, 32768,
                   settingsField<&ProcessorSettings::codec, &Codec::variableBitrateBits>(), variableBitrateOn)),
    when(codecOutputOnly,
         codecEnum(PARAM_CRVX_VariableBitrateQuality, "Use Quandor Corvex Plus variable bitrate - Maximum bitrate",
                   "CRVXVBRM", "VBR maximum bitrate", &crvxVbrMaxBitrateOptions, 4096,
                   settingsField<&ProcessorSettings::codec, &Codec::variableBitrateQuality>(), variableBitrateOn)),
    when(codecOutputOnly,
         {.cls = RowClass::Float, .id = PARAM_CRVX_ResetInterval, .viewMask = kMask20, .caption = "Keyframe interval",
          .label = "Quandor Corvex Reset packet interval", .key = "CRVXRInt",
          .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 5, .scale = 3600, .curve = 1,
                   .displayScale = 1, .format = "%.1f sec"},
          .bound = settingsField<&ProcessorSettings::codec, &Codec::resetInterval>()}),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_SECURITY, kMask20, "Security")),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_SECURITY_TOP, kMask20, "Security")),
    when(codecOutputOnly,
         codecCheck(PARAM_CRVX_PasswordProtectStream, "Password protect stream", "CRVXPWP", "Password protect stream",
                    settingsField<&ProcessorSettings::codec, &Codec::protectStream>())),
    stepRow(cutStoredKey, codecOutputOnly),
    when(codecOutputOnly,
         withFlags(kNotEditable | kNotFromPresets | kAlsoFromFullFile | kSecretText,
                   codecText(PARAM_CRVX_Key, "Stream hash key", "CRVXPWKe", "Active hash", 32,
                             settingsField<&ProcessorSettings::codec, &Codec::streamKey>()))),
    when(codecOutputOnly,
         withActive(protectionWithoutKey,
                    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_CRVX_NOHASH, .viewMask = kMask20,
                     .caption = "Password protection requires a hash code",
                     .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 0}, .bound = constantText("")})),
    when(codecOutputOnly,
         unsavedSecret(codecText(NOSAVEPARAM_CRVX_Password, "Password (unsaved)", "CRVXPW", "New password", 128,
                                 settingsField<&ProcessorSettings::codec, &Codec::password>()))),
    when(codecOutputOnly, button(NOSAVEPARAM_CRVX_Password_Apply, kMask20, "Password to hash",
                                 deriveStreamKeyFromPassword, ActionContext::Sources)),
    when(codecOutputOnly,
         unsavedSecret(codecText(NOSAVEPARAM_CRVX_Hash, "Hash key (unsaved)", "CRVXKE", "New hash", 32,
                                 settingsField<&ProcessorSettings::codec, &Codec::hash>()))),
    when(codecOutputOnly,
         button(NOSAVEPARAM_CRVX_Hash_Apply, kMask20, "Activate hash", activateStreamKey, ActionContext::Sources)),
    when(codecOutputOnly, heading(ID_OPEN_CRVX, kMask20, "Destinations")),
    when(codecOutputOnly,
         {.cls = RowClass::ListManager, .id = PARAM_CRVX_OUTPUTCOUNT, .viewMask = kMask20, .caption = "Corvex targets",
          .label = "Number of active outputs", .key = "crvxNofO",
          .args = {.minimum = 1, .maximum = 100, .scale = 1000, .fixedEntries = 0, .callbacks = kDestinationCallbacks,
                   .maximumRule = destinationCount},
          .bound = field<&destinationTally>()}),
    when(codecOutputOnly,
         {.cls = RowClass::Dec, .id = PARAM_CRVX_MulticastTTL_dummy, .viewMask = kMask20, .caption = "Multicast TTL",
          .label = "-", .key = "", .args = {.decimals = 3, .format = "%d"}, .bound = constant(0),
          .flags = kInactive}),

    loopRow(0, destinations, codecOutputOnly),
    {.cls = RowClass::Bool, .id = PARAM_CRVX_Enabled_0, .idStep = 1, .viewMask = kMask20, .caption = "On",
     .label = {"Quandor Corvex Enabled %d", Numbering::Index}, .key = {"CRVOn%d", Numbering::Index},
     .args = {.style = kSwitch}, .bound = settingsArray<&ProcessorSettings::codec, &Codec::destinationOn>()},
    {.cls = RowClass::Bool, .id = PARAM_CRVX_RIST_0, .idStep = 1, .viewMask = kMask20, .caption = "RIST",
     .label = {"Quandor Corvex use RIST %d", Numbering::Index}, .key = {"CRVRI%d", Numbering::Index},
     .args = {.style = kSwitch}, .bound = settingsArray<&ProcessorSettings::codec, &Codec::ristOn>()},
    {.cls = RowClass::Enum, .id = PARAM_CRVX_Decoder_Port_RistMode_0, .idStep = 1, .viewMask = kMask20,
     .caption = "RIST mode", .label = {"Quandor Corvex Port RIST mode %d", Numbering::Index},
     .key = {"CRVXRM%02d", Numbering::Index}, .args = {.scale = 64, .list = &crvxRistModeOptions},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::ristMode>()},
    {.cls = RowClass::String, .id = PARAM_EncoderDecoder_RIST_AdvancedURL_0, .idStep = 1, .viewMask = kMask20,
     .caption = "RIST advanced URL", .label = {"RIST advanced URL %d", Numbering::Index},
     .key = {"CRVXSI%02d", Numbering::Index}, .args = {.format = "%s", .maxLength = 128},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::advancedUrl>()},
    {.cls = RowClass::String, .id = PARAM_CRVX_IP_0, .idStep = 1, .viewMask = kMask20, .caption = "IP",
     .label = {"Quandor Corvex IP %d", Numbering::Index}, .key = {"CRVIP%d", Numbering::Index},
     .args = {.format = "%s", .maxLength = 64}, .bound = settingsArray<&ProcessorSettings::codec, &Codec::address>(),
     .saveMode = 1},
    {.cls = RowClass::Dec, .id = PARAM_CRVX_Port_0, .idStep = 1, .viewMask = kMask20, .caption = "Port",
     .label = {"Quandor Corvex Port %d", Numbering::Index}, .key = {"CRVPo%d", Numbering::Index},
     .args = {.decimals = 5, .format = "%d", .setMinimum = 1, .setMaximum = 65535},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::port>(), .created = notVop, .saveMode = 1},
    {.cls = RowClass::Enum, .id = PARAM_CRVX_Port_0, .idStep = 1, .viewMask = kMask20, .caption = "Port",
     .label = {"Quandor Corvex Port %d", Numbering::Index}, .key = {"CRVPo%d", Numbering::Index},
     .args = {.scale = 65536, .unknownAllowed = 1, .list = &crvxPortOptions},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::port>(), .created = vopOnly, .saveMode = 1},
    {.cls = RowClass::Dec, .id = PARAM_CRVX_MulticastTTL_0, .idStep = 1, .viewMask = kMask20,
     .caption = "Multicast TTL", .label = {"Quandor Corvex Multicast TTL %d", Numbering::Index},
     .key = {"CRMT%03d", Numbering::Index}, .args = {.decimals = 3, .format = "%d", .setMinimum = 1, .setMaximum = 255},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::multicastTtl>(), .endIndex = kTtlDestinations,
     .saveMode = 1},
    {.cls = RowClass::Enum, .id = PARAM_CRVX_Interface_0, .idStep = 1, .viewMask = kMask20, .caption = "NIC",
     .label = {"Quandor Corvex Interface %d", Numbering::Index}, .key = {"CRVIf%d", Numbering::Index},
     .args = {.scale = 256, .unknownAllowed = 1, .dynamicList = DynamicList::NetworkInterfaces},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::interfaceChoice>()},
    {.cls = RowClass::String, .id = PARAM_CRVX_NAME_0, .idStep = 1, .viewMask = kMask20,
     .caption = "Description (for info only)", .label = {"Quandor Corvex target description %d", Numbering::Index},
     .key = {"CRVDe%d", Numbering::Index}, .args = {.format = "%s", .maxLength = 32},
     .bound = settingsArray<&ProcessorSettings::codec, &Codec::description>()},
    loopEnd(),

    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR_RECOVERY, kMask20, "Error recovery")),
    when(codecOutputOnly,
         {.cls = RowClass::Int, .id = PARAM_CRVX_RedundancyPacketDelay, .viewMask = kMask20,
          .caption = "Send error recovery data every", .label = "Quandor Corvex Redundancy packet delay",
          .key = "CRVXRPD", .args = {.kind = TYPE_INT, .minimum = 0, .maximum = 255, .scale = 4096, .format = "%d packets"},
          .bound = settingsField<&ProcessorSettings::codec, &Codec::redundancyDelay>()}),
    when(codecOutputOnly,
         {.cls = RowClass::Int, .id = PARAM_CRVX_RedundancyPacketOverhead, .viewMask = kMask20,
          .caption = "Number of errror recovery packets to send", .label = "Quandor Corvex Redundancy packet overhead",
          .key = "CRVXRPO", .args = {.kind = TYPE_INT, .minimum = 0, .maximum = 255, .scale = 4096, .format = "%d packets"},
          .bound = settingsField<&ProcessorSettings::codec, &Codec::redundancyCount>()}),
    when(codecOutputOnly,
         {.cls = RowClass::Int, .id = PARAM_CRVX_TRPMaxBytesPerSecond, .viewMask = kMask20,
          .caption = "Limit total bitrate to", .label = "Quandor Corvex Rate limiter", .key = "CRVXTMBS",
          .args = {.kind = TYPE_INT, .minimum = 0, .maximum = 512, .scale = 16384, .format = "%d kbit/s"},
          .bound = settingsField<&ProcessorSettings::codec, &Codec::rateLimitMargin>(), .after = applyRateLimitOffset}),
    when(codecOutputOnly,
         {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_CRVX_FEC_INFO, .viewMask = kMask20, .caption = "%s",
          .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 95}, .bound = computedText(fecInformation),
          .flags = kActiveFollowsVisibility}),

    when(codecOutputNotVop, page(ID_SUBLEVEL_CRVX_GPS, kMask20, 2, nullptr, "GPS")),
    when(codecOutputNotVop,
         heading(ID_OPEN_CRVX_GPS_SFN, kMask20, "Single Frequency Network (SFN) GPS synchronization")),
    when(codecOutputNotVop, heading(ID_OPEN_CRVX_GPS, kMask20, "SFN synchronization")),
    when(codecOutputNotVop, heading(ID_OPEN_CRVX_SETTINGS_GPS, kMask20, "GPS synchronization")),
    when(codecOutputNotVop,
         codecCheck(PARAM_CRVX_gps_stamping_enabled, "Quandor Corvex GPS time stamping enabled", "CRVGPSON",
                    "GPS time stamping", settingsField<&ProcessorSettings::codec, &Codec::gpsStamping>(), kSwitch)),
    when(codecOutputNotVop, heading(ID_OPEN_CRVX_GPS_NMEA_PPS, kMask20, "GPS USB device")),
    when(codecOutputNotVop,
         [] {
             ParameterRow row = codecEnum(PARAM_CRVX_GpsNmeaDeviceSelection, "Quandor Corvex GPS NMEA device", "CRVGPSSe",
                                          "GPS NMEA device", &gpsDeviceOptions, 256,
                                          settingsField<&ProcessorSettings::codec, &Codec::gpsDeviceChoice>());
             row.saveMode = 1;
             return row;
         }()),
    when(codecOutputNotVop,
         [] {
             ParameterRow row = codecText(PARAM_CRVX_GpsNmeaDeviceName, "Quandor Corvex GPS NMEA device name",
                                          "CRVGPSDe", "Device name", 256,
                                          settingsField<&ProcessorSettings::codec, &Codec::gpsDeviceName>());
             row.active = customGpsDevice;
             row.saveMode = 1;
             return row;
         }()),
    when(codecOutputNotVop,
         {.cls = RowClass::Float, .id = PARAM_CRVX_GpsSystemClockOffset, .viewMask = kMask20,
          .caption = "System clock offset vs GPS clock", .label = "Quandor Corvex GPS System clock offset",
          .key = "CRVGPSCO",
          .args = {.kind = TYPE_FLOAT, .decimals = 2, .minimum = -1, .maximum = 1, .scale = 10, .curve = 1,
                   .displayScale = 1, .format = "%+.2f s"},
          .bound = settingsField<&ProcessorSettings::codec, &Codec::gpsClockOffset>(), .active = systemClock}),
    when(codecOutputNotVop,
         [] {
             ParameterRow row = codecEnum(PARAM_CRVX_GpsNmeaDeviceBaudrate, "Quandor Corvex GPS NMEA device baud rate",
                                          "CRVGPSBa", "Baudrate", &gpsBaudrateOptions, 256000,
                                          settingsField<&ProcessorSettings::codec, &Codec::gpsBaudRate>(),
                                          notSystemClock);
             row.saveMode = 1;
             return row;
         }()),
    when(codecOutputNotVop,
         {.cls = RowClass::Float, .id = PARAM_CRVX_GpsStampingDelay, .viewMask = kMask20,
          .caption = "USB reception delay", .label = "Quandor Corvex GPS NMEA USB timestamp reception delay",
          .key = "CRVGPSSO",
          .args = {.kind = TYPE_FLOAT, .decimals = 3, .minimum = 0, .maximum = 0.5, .scale = 10, .curve = 1,
                   .displayScale = 1, .format = "%.3f s"},
          .bound = settingsField<&ProcessorSettings::codec, &Codec::gpsStampingDelay>(), .active = notSystemClock}),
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
    when(codecOutputOnly, codecCheck(PARAM_Corvex_USE_GPO, "Quandor Corvex send GPO", "GPO_on", "Send GPO data",
                                     field<&gpoFlag<0>>())),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_GPO_PINS, kMask20, "GPO pins")),
    loopRow(8, nullptr, codecOutputOnly),
    {.cls = RowClass::Bool, .id = PARAM_GPO0, .idStep = 1, .viewMask = kMask20, .caption = {"Pin %d", Numbering::Index},
     .label = {"Quandor Corvex GPO pin %d", Numbering::Index}, .key = {"GPOpin%02d", Numbering::Index},
     .args = {.style = kSwitch}, .bound = field<&gpoPin>()},
    loopEnd(),

    when(codecOutputOnly, page(ID_SUBLEVEL_CRVX_STATS, kMask20, 2, nullptr, "Statistics")),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_STATIC, kMask20, "Corvex statistics")),
    when(codecOutputOnly, withFlags(kNoSettingsEntry | kNotEditable,
                                    codecText(NOSAVEPARAM_CRVX_STATS_AVG_BITRATE, nullptr, "", "Average bitrate", 33,
                                              computedText(bitRateText<true>)))),
    when(codecOutputOnly, withFlags(kNoSettingsEntry | kNotEditable,
                                    codecText(NOSAVEPARAM_CRVX_STATS_TTL_BITRATE, nullptr, "",
                                              "Total bitrate (excl. RIST)", 33, computedText(bitRateText<false>)))),
    when(codecOutputOnly, button(NOSAVEPARAM_CRVX_STATS_RESET, kMask20, "RESET MEASUREMENTS", resetCodecMeasurements,
                                 ActionContext::CodecOutput)),
};

}  // namespace

RowTable ioRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
