// The configuration page group: the start of the all-settings range, the top
// configuration page (product information, message list, bypass, language,
// user interface, processing and environment settings), the skin page, the
// system pages with their headings and the scheduler page.
#include "dsp/DisplayHistory.h"
#include "core/CpuFeatures.h"
#include "model/Model.h"
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "params/PBool.h"

namespace velorin {

namespace {

const char* productName(const RowContext&)
{
    return "Quandor Velorin";
}

const char* versionText(const RowContext& c)
{
    return c.sources.versionText != nullptr ? c.sources.versionText : "";
}

char (*uptimeText(const RowContext& c))[ParSet::kStatusTextSize]
{
    return &c.parSet.uptimeText;
}

char (*titleBarInfo(const RowContext& c))[kStagedNameLength + 1]
{
    return c.sources.displayHistory != nullptr ? c.sources.displayHistory->preferences().titleBarInfo.currentField() : nullptr;
}

double sse2Switch(const RowContext&)
{
    return sseOption ? 1.0 : 0.0;
}

double avx2Switch(const RowContext&)
{
    return avx2Option ? 1.0 : 0.0;
}

void applySimd(const RowContext&)
{
    applySimdOptions();
}

template <int I>
int64_t* skinColour(const RowContext& c)
{
    return c.sources.configuration != nullptr ? &c.sources.configuration->skinColours[I] : nullptr;
}

template <float Model::*Member>
float* modelFloat(const RowContext& c)
{
    return c.sources.model != nullptr ? &(c.sources.model->*Member) : nullptr;
}

int32_t* blocksPerLine(const RowContext& c)
{
    return c.sources.model != nullptr ? &c.sources.model->webBlocksPerLine : nullptr;
}

double scheduleActiveStart(const RowContext&)
{
    return 0.0;
}

// The active switch of the item in use is on.
void markScheduleItemInUse(const RowContext& c)
{
    const int32_t* inUse = c.sources.processor.scheduleActive;
    if (auto* active = dynamic_cast<PBool*>(c.parameter)) active->setValue(inUse != nullptr && *inUse == c.index);
}

int32_t scheduleItems(const RowContext& c)
{
    auto* list = dynamic_cast<PListManager*>(c.parSet.parameterById(PARAM_LISTMANAGER_TIMESCHEDULE));
    return list != nullptr ? list->maximum() : 0;
}

constexpr ParameterRow check(int32_t id, uint64_t mask, const char* label, const char* key, const char* caption,
                             Binding bound, uint8_t inverted = 0, uint8_t style = kCheckBox)
{
    return {.cls = RowClass::Bool, .id = id, .viewMask = mask, .caption = caption, .label = label, .key = key,
            .args = {.style = style, .inverted = inverted}, .bound = bound};
}

constexpr ParameterRow skinHex(int32_t id, const char* label, const char* key, const char* caption, uint8_t style,
                               Binding bound)
{
    return {.cls = RowClass::Hex, .id = id, .viewMask = kMaskShown2Edit1, .caption = caption, .label = label,
            .key = key, .args = {.decimals = 6, .format = "%06llX", .style = style}, .bound = bound};
}

constexpr ParameterRow webSize(int32_t id, const char* label, const char* key, const char* caption, double minimum,
                               double maximum, double scale, const char* format, Binding bound)
{
    return {.cls = RowClass::Float, .id = id, .viewMask = kMaskShown2Edit1, .caption = caption,
            .label = label, .key = key,
            .args = {.kind = TYPE_FLOAT, .decimals = decimalsMode10(1), .minimum = minimum,
                     .maximum = maximum, .scale = scale, .format = format}, .bound = bound, .viewMode = 2};
}

constexpr ParameterRow kGlobalRows[] = {
    marker(ID_BEGIN_ALLSETTINGS_START, "---ALLSETTINGS START---"),
    sectionRow(SettingsSection::Configuration),
    withFlags(kUntranslated | kNoSettingsEntry,
              check(PARAM_HACK_LowLatencyDualProcessingHack, kMask1, "HACK: LowLatencyDualProcessingHack",
                    "HACK_Dua", "LowLatencyDualProcessingHack",
                    configurationField<&ConfigurationSettings::lowLatencyDualProcessing>())),
    page(ID_SUBLEVEL_GLOBAL, kMask1, 0, "Configuration", "Configuration"),
    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_SWNAME, .viewMask = kMask2, .caption = "Product name",
     .args = {.kind = TYPE_DISPLAYTEXT, .format = "%s", .maxLength = 64}, .bound = computedText(productName)},
    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_SWVERSION, .viewMask = kMask2,
     .caption = "Software version", .args = {.kind = TYPE_DISPLAYTEXT, .format = "%s", .maxLength = 24},
     .bound = computedText(versionText)},
    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_SWUPTIME, .viewMask = kMask2, .caption = "Uptime",
     .args = {.kind = TYPE_DISPLAYTEXT, .format = "%s", .maxLength = 64}, .bound = field<&uptimeText>()},
    {.cls = RowClass::Button, .id = NOSAVEPARAM_BUTTON_VISITWEBSITE, .viewMask = kMask2,
     .caption = "Visit our web site for information and updates",
     .args = {.kind = TYPE_BUTTON, .action = visitWebsiteAction, .context = ActionContext::Model}},
    {.cls = RowClass::MessageList, .id = ID_QUANDOR_KOEK_ERRORS, .viewMask = kMask2},
    heading(ID_OPEN_BYPASS, kMask8, "Bypass processing"),
    check(PARAM_Bypass, kMask8, "Bypass Velorin", "GlobByps", "Bypass", processorField<&ProcessorFields::bypass>()),
    heading(ID_OPEN_LANGUAGE, kMask400, "Language and translations"),
    {.cls = RowClass::Enum, .id = PARAM_Language, .viewMask = kMask400, .caption = "Language",
     .label = "Language", .key = "LANGUAGE",
     .args = {.scale = 256, .unknownAllowed = 1, .dynamicList = DynamicList::Languages},
     .bound = displayField<&GuiPreferences::language>()},
    {.cls = RowClass::Button, .id = NOSAVEPARAM_EXPORT_LANGUAGE, .viewMask = kMask400,
     .caption = "Export selected language to file \"Export.vnl\"",
     .args = {.kind = TYPE_BUTTON, .action = exportLanguageTemplate, .context = ActionContext::Sources}},
    heading(ID_OPEN_SYSTEM_UPTIME, kMask1, "System info"),
    heading(ID_Debug_Settings, kMask1, "Developer and debugging settings"),
    heading(ID_OPEN_ICONIFY, kMask400, "User interface"),
    check(PARAM_GUI_show_tooltips, kMask400, "Show tooltips", "GuiToolT", "Show tooltips",
          displayField<&GuiPreferences::showTooltips>()),
    check(PARAM_Force_show_deprecated_settings, kMask400, "Force display deprecated settings", "GlobDepr",
          "Show deprecated settings", configurationField<&ConfigurationSettings::showDeprecated>()),
    check(PARAM_Force_keep_deprecated_settings, kMask400, "Keep deprecated settings", "GlobDepK",
          "Clean up unused deprecated settings on preset load", processorField<&ProcessorFields::keepDeprecated>(),
          1),
    check(PARAM_fullscreen, kMask400, "Full screen mode", "GlobFull", "Full screen mode",
          displayField<&GuiPreferences::fullScreen>()),
    check(PARAM_GUI_draw_waves_half_size, kMask400, "Draw scopes at half height", "GlobGWHH",
          "Draw scopes at half height", displayField<&GuiPreferences::scopesHalfHeight>()),
    check(PARAM_GUI_center_texts, kMask400, "Center texts", "GlobCenT", "Center texts",
          displayField<&GuiPreferences::centerTexts>()),
    withFlags(kDeprecated, check(PARAM_GUI_oldmouse, kMask400, "New mouse behavior", "GlobMou1",
                                 "Old mouse behavior", configurationField<&ConfigurationSettings::oldMouse>(), 1)),
    check(PARAM_GUI_enable_hear_and_difference, kMask8, "Enable Hear and Difference buttons", "GlobEHD",
          "Enable Hear and Difference/Monitor buttons", processorField<&ProcessorFields::hearButtons>()),
    {.cls = RowClass::String, .id = PARAM_NOVST_TITLE_EXTRA_INFO, .viewMask = kMask400,
     .caption = "Title bar info", .label = "Extra info in title bar", .key = "XtraInfo",
     .args = {.format = "%s", .maxLength = 32}, .bound = field<&titleBarInfo>()},
    heading(ID_OPEN_ALL_PROCESSING_BLOCK, kMask400, "Processing settings"),
    check(PARAM_ALL_collect_immediately, kMask400, "Block all processing when doing difficult calculations",
          "CollLOCK", "Temporarily block processing chain when changing settings requires long recalculation",
          configurationField<&ConfigurationSettings::collectImmediately>()),
    heading(ID_OPEN_ALL_MEDIAN, kMask400, "Median displays"),
    check(PARAM_ALL_HIDEMEDIAN, kMask400, "Hide medians", "AllHiMed", "Show median levels",
          configurationField<&ConfigurationSettings::hideMedians>(), 1),
    {.cls = RowClass::Button, .id = PARAM_ALL_RESETMEDIAN, .viewMask = kMask400, .caption = "Reset medians",
     .args = {.kind = TYPE_BUTTON, .action = resetMedianDisplays, .context = ActionContext::ParSet}},
    heading(ID_OPEN_ENVIRONMENT, kMask400, "Environment"),
    heading(ID_CPUFEATURES_SSEAVX, kMask400, "CPU feature support"),
    withFlags(kNoSettingsEntry, check(PARAM_CPUFEATURES_TARGET_SSE2, kMask400, "CPU FEATURES SSE2", "CPUSSE2",
                                      "CPU SSE2", computed(sse2Switch))),
    withFlags(kNoSettingsEntry, check(PARAM_CPUFEATURES_TARGET_AVX2, kMask400, "CPU FEATURES AVX2", "CPUAVX2",
                                      "CPU AVX2", computed(avx2Switch))),
    stepRow(applySimd),
};

constexpr ParameterRow kSkinRows[] = {
    sectionRow(SettingsSection::SkinAndSizes),
    page(ID_SUBLEVEL_SKINNING, kMaskShown2Edit1, 1, "Skinning", "Skin & sizes"),
    heading(ID_OPEN_SKINNING, kMaskShown2Edit1, "Skin, fonts and sizes"),
    heading(ID_OPEN_CUSTOMIZATION_COLORS, kMaskShown2Edit1, "Colors"),
    skinHex(PARAM_SKIN_MAIN_DARK, "Title bar color", "ColDark", "Title bar color", 0, field<&skinColour<0>>()),
    skinHex(PARAM_SKIN_MAIN_LIGHT, "Light accent color", "ColLight", "Light accent color", 1,
            field<&skinColour<1>>()),
    skinHex(PARAM_SKIN_MAIN_ACCENT, "Main accent color", "ColAccen", "Main accent color", 2,
            field<&skinColour<2>>()),
    skinHex(PARAM_SKIN_BACKGROUND, "Background color", "ColBack", "Background color", 3, field<&skinColour<3>>()),
    skinHex(PARAM_SKIN_BLOCK, "Block color", "ColBlock", "Contrasting color", 4, field<&skinColour<4>>()),
    {.cls = RowClass::Float, .id = PARAM_SKIN_BLOCKFADE, .viewMask = kMaskShown2Edit1,
     .caption = "Block intensity", .label = "Block weight", .key = "BlckFade",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 1, .scale = 100, .curve = 1,
              .displayScale = kShownInPercent, .format = "%.0f %%"},
     .bound = configurationField<&ConfigurationSettings::blockIntensity>()},
    when(standaloneOnly, heading(ID_OPEN_CUSTOMIZATION_FONTS, kMaskShown2Edit1, "Fonts")),
    when(standaloneOnly, heading(ID_OPEN_CUSTOMIZATION_SIZES, kMaskShown2Edit1, "Dimensions")),
    when(standaloneOnly, webSize(PARAM_FONT_PT_TINY_WEB, "Font pt Tiny (web)", "webTiny", "Size of tiny text", 6,
                                 30, 100, "%.2f", field<&modelFloat<&Model::webFontTiny>>())),
    when(standaloneOnly, webSize(PARAM_FONT_PT_MEDIUM_WEB, "Font pt Medium (web)", "webSmall",
                                 "Size of medium text", 6, 30, 100, "%.2f",
                                 field<&modelFloat<&Model::webFontMedium>>())),
    when(standaloneOnly, webSize(PARAM_FONT_PT_NORMAL_WEB, "Font pt Normal (web)", "webNorm", "Size of normal text",
                                 6, 30, 100, "%.2f", field<&modelFloat<&Model::webFontNormal>>())),
    when(standaloneOnly, webSize(PARAM_FONT_PT_HEADER_WEB, "Font pt Header (web", "webHead", "Size of header text",
                                 6, 30, 100, "%.2f", field<&modelFloat<&Model::webFontHeader>>())),
    when(standaloneOnly, webSize(PARAM_FONT_PT_TOPBAR_WEB, "Font pt TopBar (web)", "webBar",
                                 "Size of top bar contents", 6, 30, 100, "%.2f",
                                 field<&modelFloat<&Model::webFontTopBar>>())),
    when(standaloneOnly, webSize(PARAM_BlockSpacing_WEB, "Spacing (web)", "webSpace", "Default margin and spacing",
                                 1, 10, 25, "%.1f", field<&modelFloat<&Model::webSpacing>>())),
    when(standaloneOnly,
         {.cls = RowClass::Dec, .id = PARAM_BlocksPerLine_WEB, .viewMask = kMaskShown2Edit1,
          .caption = "Maximum number of setting blocks in a row", .label = "Max blocks per line (web)",
          .key = "webPlopt",
          .args = {.decimals = 1, .format = "%d", .setMinimum = 1, .highLabel = "Unlimited",
                   .highLabelAt = 6}, .bound = field<&blocksPerLine>(), .viewMode = 2}),
};

constexpr ParameterRow kSystemRows[] = {
    sectionRow(SettingsSection::Configuration),
    page(ID_SUBLEVEL_SYSTEM_INSTANCE, kMask400, 1, nullptr, "Configuration"),
    page(ID_SUBLEVEL_SYSTEM, kMask400, 1, nullptr, "Configuration"),
    heading(ID_OPEN_SYSTEM2, kMask400, "System"),
    heading(ID_OPEN_SYSTEM, kMask400, "Firmware"),
    heading(ID_OPEN_SYSTEM_SETTINGS, kMask400, "Preferences"),
    heading(ID_OPEN_UI_SETTINGS, kMask400, "User interface settings"),
    heading(ID_OPEN_UI_DRAW_SETTINGS, kMask400, "Graphical settings"),
    heading(ID_OPEN_VNK_IO_LATENCY, kMask20, "Processing latency"),
    heading(ID_OPEN_VNK_IO_QUALITY, kMask20, "Audio quality"),
    when(fmModeOnly, heading(ID_OPEN_VNK_IO_LATENCY_FMNORMAL, kMask20, "FM / HD")),
    when(notFmMode, heading(ID_OPEN_VNK_IO_LATENCY_FMNORMAL, kMask20, "Audio")),
    heading(ID_SUBLEVEL_SOUNDCARDS_IO, kMask20, "Audio I/O"),
    heading(ID_OPEN_SOUNDCARDS_IO, kMask20, "I/O"),
    heading(ID_OPEN_SAMPLERATE, kMask20, "Sample rate"),
};

constexpr ListEntryCallbacks kScheduleCallbacks{clearScheduleItem, moveScheduleItem, setScheduleItemPresent, nullptr};

constexpr ParameterRow kSchedulerRows[] = {
    sectionRow(SettingsSection::Polling),
    page(ID_SUBLEVEL_GLOBAL_SCHEDULER, kMask1, 1, "Scheduler", "Scheduler"),
    heading(ID_OPEN_SCHEDULE, kMask1, "Preset file polling"),
    check(NOSAVEPARAM_PollVnxFileEnabled, kMask1, "Poll VNX Enabled", "GlobPolE", "Poll VNX file",
          processorField<&ProcessorFields::pollEnabled>(), 0, kSwitch),
    {.cls = RowClass::String, .id = NOSAVEPARAM_PollVnxFileName, .viewMask = kMask1,
     .caption = "Poll VNX file path", .label = "Poll VNX File name", .key = "GlobPolF",
     .args = {.format = "%s", .maxLength = 256}, .bound = processorField<&ProcessorFields::pollPath>()},
    check(NOSAVEPARAM_PollVnxFileLoadAll, kMask1, "Poll VNX Load all settings", "GlobPolA",
          "Include configuration settings (can overwrite polling settings)",
          processorField<&ProcessorFields::pollLoadAll>()),
    heading(ID_OPEN_SCHEDULED_POLLING, kMask1, "Scheduled preset file switching"),
    heading(ID_OPEN_SCHEDULED_POLLING_MODAL, kMask1, "Time schedule settings"),
    heading(ID_OPEN_SCHEDULE2, kMask1, "Time schedule (example times: 'mon 10:30', '22:45', 'sat sun 12:00')"),
    check(PARAM_PollVnxTimeSchedule, kMask1, "Scheduler Enabled", "GlobPolS", "Time schedule",
          processorField<&ProcessorFields::scheduleEnabled>(), 0, kSwitch),
    check(PARAM_PollVnxTimeScheduleLoadAll, kMask1, "Scheduler load config", "GlobPoSA",
          "Include configuration settings (can overwrite scheduling settings)",
          processorField<&ProcessorFields::scheduleLoadAll>()),
    {.cls = RowClass::ListManager, .id = PARAM_LISTMANAGER_TIMESCHEDULE, .viewMask = kMask1,
     .caption = "Time schedule (example times: 'mon 10:30', '22:45', 'sat sun 12:00')",
     .label = "Scheduler items shown", .key = "GlobPolN",
     .args = {.minimum = 1, .maximum = 12, .scale = 127, .fixedEntries = 0, .callbacks = kScheduleCallbacks},
     .bound = processorField<&ProcessorFields::scheduleCount>()},
    loopRow(0, scheduleItems),
    {.cls = RowClass::String, .id = NOSAVEPARAM_PollVnxTimeScheduleTime_0, .idStep = 1, .viewMask = kMask1,
     .caption = "Time", .label = {"Schedule time %d", Numbering::Index}, .key = {"GlPS%4d", Numbering::Index},
     .args = {.format = "%s", .maxLength = 31}, .bound = processorArray<&ProcessorFields::scheduleTimes>()},
    {.cls = RowClass::String, .id = NOSAVEPARAM_PollVnxTimeScheduleFile_0, .idStep = 1, .viewMask = kMask1,
     .caption = "File", .label = {"Schedule file %d", Numbering::Index}, .key = {"GlPT%4d", Numbering::Index},
     .args = {.format = "%s", .maxLength = 256}, .bound = processorArray<&ProcessorFields::scheduleFiles>()},
    {.cls = RowClass::Bool, .id = NOSAVEPARAM_PollVnxTimeSchedule_Test_0, .idStep = 1, .viewMask = kMask1,
     .caption = "Test", .label = {"Test scheduler %d", Numbering::Index},
     .key = {"GlTT%4d", Numbering::Index}, .args = kSwitchArgs,
     .bound = processorArray<&ProcessorFields::scheduleTests>(), .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = NOSAVEPARAM_PollVnxTimeSchedule_Active_0, .idStep = 1, .viewMask = kMask1,
     .caption = "Active", .key = "", .args = kSwitchArgs, .bound = computed(scheduleActiveStart),
     .flags = kNoSettingsEntry | kNotEditable, .after = markScheduleItemInUse},
    loopEnd(),
};

}  // namespace

RowTable globalRows()
{
    return rowTable(kGlobalRows);
}

RowTable skinRows()
{
    return rowTable(kSkinRows);
}

RowTable systemRows()
{
    return rowTable(kSystemRows);
}

RowTable schedulerRows()
{
    return rowTable(kSchedulerRows);
}

}  // namespace velorin
