// The codec output page: encoder, version and bit rates, stream protection, up
// to 100 destinations, error recovery, rate limit and GPO pins.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/io/IoRowKit.h"

namespace velorin {

namespace {

using namespace io_rows;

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
        const int64_t offset = c.sources.codecStatus().totalBitrate;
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

double versionValue(const RowContext& c) { return valueOf(c, PARAM_CRVX_Version); }
bool plusOn(const RowContext& c) { return valueOf(c, PARAM_CRVX_PlusEnabled) != 0.0; }
bool versionOne(const RowContext& c) { return versionValue(c) == 0.0; }
bool laterVersionWithoutPlus(const RowContext& c) { return versionValue(c) >= 1.0 && !plusOn(c); }
bool variableBitrateOn(const RowContext& c) { return valueOf(c, PARAM_CRVX_VariableBitrate) != 0.0; }

bool protectionWithoutKey(const RowContext& c)
{
    return valueOf(c, PARAM_CRVX_PasswordProtectStream) != 0.0 && textOf(c, PARAM_CRVX_Key)[0] == '\0';
}

// A text typed in and used at once, never written to a file or shown back.
constexpr ParameterRow unsavedSecret(ParameterRow row)
{
    row.flags = kNoSettingsEntry | kSecretText;
    row.saveMode = 0;
    return row;
}

constexpr ListEntryCallbacks kDestinationCallbacks{clearCodecDestination, moveCodecDestination,
                                                   setCodecDestinationPresent, codecDestinationDeletable};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Corvex),

    when(codecOutputOnly,
         withActive(fmModeActive, page(ID_SUBLEVEL_CRVX, kMask20, 1, "\xC2\xB5" "Corvex", "\xC2\xB5" "Corvex"))),
    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR_STREAM, kMask20, "Stream")),
    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR_TOP, kMask20, "Stream")),
    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR, kMask20, "Quality settings")),
    when(codecOutputOnly,
         withAfter(rememberEncoderState,
                   blockField<&ProcessorSettings::codec, &Codec::enabled>(
                       codecCheck(PARAM_CRVX_Encoder_Enabled, "Quandor Corvex Enabled", nullptr,
                                  "\xC2\xB5" "Corvex Enabled", {}, kSwitch)))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::version>(
             codecEnum(PARAM_CRVX_Version, "Quandor Corvex  version", nullptr, "Version", &crvxVersionOptions,
                       1024, {}))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::plusEnabled>(
             codecCheck(PARAM_CRVX_PlusEnabled, "Use Quandor Corvex Plus", nullptr,
                        "Encode Corvex+ (very low bitrates)", {}))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::bitrateV0>(
             codecEnum(PARAM_CRVX_Bitrate_V0, "Quandor Corvex Bitrate", nullptr, "Bitrate (V1)",
                       &crvxBitrateV1Options, 4096, {}, versionOne))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::bitrateV1>(
             codecEnum(PARAM_CRVX_Bitrate_V1, "Quandor Corvex Bitrate V2", nullptr, "Bitrate",
                       &crvxBitrateV2Options, 4096, {}, laterVersionWithoutPlus))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::bitrateV4Plus>(
             codecEnum(PARAM_CRVX_Bitrate_V4PLUS, "Quandor Corvex Bitrate Corvex Plus", nullptr, "Bitrate",
                       &crvxPlusBitrateOptions, 4096, {}, plusOn))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::variableBitrate>(
             codecCheck(PARAM_CRVX_VariableBitrate, "Use Quandor Corvex Plus variable bitrate", nullptr,
                        "Variable bitrate", {}, kCheckBox, plusOn))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::variableBitrateBits>(
             codecEnum(PARAM_CRVX_VariableBitrateBits,
                       "Use Quandor Corvex Plus variable bitrate - Noise level", nullptr,
                       "VBR noise threshold", &crvxVbrNoiseThresholdOptions, 32768, {}, variableBitrateOn))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::variableBitrateQuality>(
             codecEnum(PARAM_CRVX_VariableBitrateQuality,
                       "Use Quandor Corvex Plus variable bitrate - Maximum bitrate", nullptr,
                       "VBR maximum bitrate", &crvxVbrMaxBitrateOptions, 4096, {}, variableBitrateOn))),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::resetInterval>(
             {.cls = RowClass::Float, .id = PARAM_CRVX_ResetInterval, .viewMask = kMask20,
              .caption = "Keyframe interval", .label = "Quandor Corvex Reset packet interval",
              .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 3600, .curve = 1,
                       .displayScale = kShownAsIs, .format = "%.1f sec"}})),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_SECURITY, kMask20, "Security")),
    when(codecOutputOnly, heading(ID_OPEN_CRVX_SECURITY_TOP, kMask20, "Security")),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::protectStream>(
             codecCheck(PARAM_CRVX_PasswordProtectStream, "Password protect stream", nullptr,
                        "Password protect stream", {}))),
    stepRow(cutStoredKey, codecOutputOnly),
    when(codecOutputOnly,
         withFlags(kNotEditable | kNotFromPresets | kAlsoFromFullFile | kSecretText,
                   blockText<&ProcessorSettings::codec, &Codec::streamKey>(
                       codecText(PARAM_CRVX_Key, "Stream hash key", "Active hash")))),
    when(codecOutputOnly,
         withActive(protectionWithoutKey,
                    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_CRVX_NOHASH, .viewMask = kMask20,
                     .caption = "Password protection requires a hash code",
                     .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 0},
                     .bound = constantText("")})),
    when(codecOutputOnly,
         unsavedSecret(blockText<&ProcessorSettings::codec, &Codec::password>(
             codecText(NOSAVEPARAM_CRVX_Password, "Password (unsaved)", "New password")))),
    when(codecOutputOnly, button(NOSAVEPARAM_CRVX_Password_Apply, kMask20, "Password to hash",
                                 deriveStreamKeyFromPassword, ActionContext::Sources)),
    when(codecOutputOnly,
         unsavedSecret(blockText<&ProcessorSettings::codec, &Codec::hash>(
             codecText(NOSAVEPARAM_CRVX_Hash, "Hash key (unsaved)", "New hash")))),
    when(codecOutputOnly,
         button(NOSAVEPARAM_CRVX_Hash_Apply, kMask20, "Activate hash", activateStreamKey, ActionContext::Sources)),
    when(codecOutputOnly, heading(ID_OPEN_CRVX, kMask20, "Destinations")),
    when(codecOutputOnly,
         {.cls = RowClass::ListManager, .id = PARAM_CRVX_OUTPUTCOUNT, .viewMask = kMask20,
          .caption = "Corvex targets", .label = "Number of active outputs", .key = "crvxNofO",
          .args = {.minimum = 1, .maximum = 100, .scale = 1000, .fixedEntries = 0,
                   .callbacks = kDestinationCallbacks, .maximumRule = destinationCount},
          .bound = field<&destinationTally>()}),
    when(codecOutputOnly,
         {.cls = RowClass::Dec, .id = PARAM_CRVX_MulticastTTL_dummy, .viewMask = kMask20,
          .caption = "Multicast TTL", .label = "-", .key = "", .args = {.decimals = 3, .format = "%d"},
          .bound = constant(0), .flags = kInactive}),

    loopRow(0, destinations, codecOutputOnly),
    destinationField<&Codec::destinationOn>(
        {.cls = RowClass::Bool, .id = PARAM_CRVX_Enabled_0, .idStep = 1, .viewMask = kMask20, .caption = "On",
         .label = {"Quandor Corvex Enabled %d", Numbering::Index}, .args = kSwitchArgs}),
    destinationField<&Codec::ristOn>(
        {.cls = RowClass::Bool, .id = PARAM_CRVX_RIST_0, .idStep = 1, .viewMask = kMask20, .caption = "RIST",
         .label = {"Quandor Corvex use RIST %d", Numbering::Index}, .args = kSwitchArgs}),
    destinationField<&Codec::ristMode>(
        {.cls = RowClass::Enum, .id = PARAM_CRVX_Decoder_Port_RistMode_0, .idStep = 1, .viewMask = kMask20,
         .caption = "RIST mode", .label = {"Quandor Corvex Port RIST mode %d", Numbering::Index},
         .args = {.scale = 64, .list = &crvxRistModeOptions}}),
    destinationText<&Codec::advancedUrl>(
        {.cls = RowClass::String, .id = PARAM_EncoderDecoder_RIST_AdvancedURL_0, .idStep = 1,
         .viewMask = kMask20, .caption = "RIST advanced URL", .label = {"RIST advanced URL %d", Numbering::Index},
         .args = {.format = "%s"}}),
    destinationText<&Codec::address>(
        {.cls = RowClass::String, .id = PARAM_CRVX_IP_0, .idStep = 1, .viewMask = kMask20, .caption = "IP",
         .label = {"Quandor Corvex IP %d", Numbering::Index}, .args = {.format = "%s"}, .saveMode = 1}),
    destinationField<&Codec::port>(
        {.cls = RowClass::Dec, .id = PARAM_CRVX_Port_0, .idStep = 1, .viewMask = kMask20, .caption = "Port",
         .label = {"Quandor Corvex Port %d", Numbering::Index}, .args = {.decimals = 5, .format = "%d"},
         .created = notVop, .saveMode = 1}),
    destinationField<&Codec::port>(
        {.cls = RowClass::Enum, .id = PARAM_CRVX_Port_0, .idStep = 1, .viewMask = kMask20, .caption = "Port",
         .label = {"Quandor Corvex Port %d", Numbering::Index},
         .args = {.scale = 65536, .unknownAllowed = 1, .list = &crvxPortOptions}, .created = vopOnly,
         .saveMode = 1}),
    destinationField<&Codec::multicastTtl>(
        {.cls = RowClass::Dec, .id = PARAM_CRVX_MulticastTTL_0, .idStep = 1, .viewMask = kMask20,
         .caption = "Multicast TTL", .label = {"Quandor Corvex Multicast TTL %d", Numbering::Index},
         .args = {.decimals = 3, .format = "%d"}, .endIndex = kTtlDestinations, .saveMode = 1}),
    destinationField<&Codec::interfaceChoice>(
        {.cls = RowClass::Enum, .id = PARAM_CRVX_Interface_0, .idStep = 1, .viewMask = kMask20, .caption = "NIC",
         .label = {"Quandor Corvex Interface %d", Numbering::Index},
         .args = {.scale = 256, .unknownAllowed = 1, .dynamicList = DynamicList::NetworkInterfaces}}),
    destinationText<&Codec::description>(
        {.cls = RowClass::String, .id = PARAM_CRVX_NAME_0, .idStep = 1, .viewMask = kMask20,
         .caption = "Description (for info only)",
         .label = {"Quandor Corvex target description %d", Numbering::Index}, .args = {.format = "%s"}}),
    loopEnd(),

    when(codecOutputOnly, heading(ID_SUBLEVEL_CRVX_PHR_RECOVERY, kMask20, "Error recovery")),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::redundancyDelay>(
             {.cls = RowClass::Int, .id = PARAM_CRVX_RedundancyPacketDelay, .viewMask = kMask20,
              .caption = "Send error recovery data every", .label = "Quandor Corvex Redundancy packet delay",
              .args = {.kind = TYPE_INT, .scale = 4096, .format = "%d packets"}})),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::redundancyCount>(
             {.cls = RowClass::Int, .id = PARAM_CRVX_RedundancyPacketOverhead, .viewMask = kMask20,
              .caption = "Number of errror recovery packets to send",
              .label = "Quandor Corvex Redundancy packet overhead",
              .args = {.kind = TYPE_INT, .scale = 4096, .format = "%d packets"}})),
    when(codecOutputOnly,
         blockField<&ProcessorSettings::codec, &Codec::rateLimitMargin>(
             {.cls = RowClass::Int, .id = PARAM_CRVX_TRPMaxBytesPerSecond, .viewMask = kMask20,
              .caption = "Limit total bitrate to", .label = "Quandor Corvex Rate limiter",
              .args = {.kind = TYPE_INT, .scale = 16384, .format = "%d kbit/s"},
              .after = applyRateLimitOffset})),
    when(codecOutputOnly,
         {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_CRVX_FEC_INFO, .viewMask = kMask20, .caption = "%s",
          .args = {.kind = TYPE_DISPLAYTEXT, .format = "", .maxLength = 95},
          .bound = computedText(fecInformation), .flags = kActiveFollowsVisibility}),
};

}  // namespace

RowTable codecOutputRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
