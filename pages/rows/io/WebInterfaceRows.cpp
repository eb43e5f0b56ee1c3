// The "Web interface" page (standalone only).
#include "pages/PageBuilders.h"
#include "pages/rows/io/IoRowKit.h"

namespace velorin {

namespace {

using namespace io_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Configuration),
    when(standaloneOnly, page(ID_SUBLEVEL_GLOBAL_WEB, kMask100, 1, "Web interface", "Web interface")),
    when(standaloneOnly, heading(ID_OPEN_WEB, kMask100, "Web interface")),
    when(standaloneOnly,
         {.cls = RowClass::Bool, .id = PARAM_WebserverEnable, .viewMask = kMask100,
          .caption = "Enable web interface", .label = "Enable web interface", .key = "WebEnab",
          .args = kSwitchArgs, .bound = processorField<&ProcessorFields::webEnabled>(),
          .flags = kConfigurationSetting, .viewMode = 1, .saveMode = 0}),
    when(standaloneOnly,
         {.cls = RowClass::Dec, .id = PARAM_WebserverPort, .viewMask = kMask100, .caption = "Port",
          .label = "Port", .key = "WebPort",
          .args = {.decimals = 5, .format = "%d", .setMinimum = 1, .setMaximum = 65535},
          .bound = processorField<&ProcessorFields::webPort>(), .flags = kConfigurationSetting, .viewMode = 1,
          .saveMode = 1}),
    when(standaloneOnly,
         {.cls = RowClass::String, .id = PARAM_WebServer_Whitelist, .viewMask = kMask100,
          .caption = "Whitelist", .label = "Whitelist", .key = "WebWhite",
          .args = {.format = "%s", .maxLength = 1024}, .bound = processorField<&ProcessorFields::allowList>(),
          .flags = kConfigurationSetting | kAllowNewlines, .viewMode = 1, .saveMode = 1}),
};

}  // namespace

RowTable webInterfaceRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
