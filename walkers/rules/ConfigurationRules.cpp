// The global, skin, CPU and scheduler pages: a language chosen by a client
// is loaded in the walk that first sees the change.
#include "pages/PageRules.h"
#include "params/PEnum.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

void loadChosenLanguage(const RowContext& c)
{
    auto* language = static_cast<PEnum*>(c.parameter);
    // The first option is the built-in English.
    const bool english = parameterValue(language) == 0.0;
    c.parSet.loadTranslation(c.sources.languageFolder, english ? nullptr : language->keyText());
}

constexpr WalkerRules kRules[] = {
    {.id = PARAM_Language, .changed = loadChosenLanguage,
     .changedWalkers = walkerBit(Walker::Store) | walkerBit(Walker::Greying)},
};

}  // namespace

WalkerRuleTable configurationWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
