// The ParSet's caption translation: loading a language, retranslating every
// caption, and writing the language template.
#include <string>

#include "model/Model.h"
#include "model/ParSet.h"

namespace velorin {

bool ParSet::translateText(char* dest, size_t capacity, const char* english, bool translatable)
{
    // Without a language every text stays English: the empty table is not
    // searched (the tree's build retranslates every caption twice).
    const TranslationTable* table = translations.size() != 0 ? &translations : nullptr;
    return velorin::translateText(table, dest, capacity, english, translatable);
}

void ParSet::writeTranslationLine(CaptionTemplate& tmpl, const char* english)
{
    if (tmpl.file == nullptr || tmpl.writtenTexts == nullptr) return;
    velorin::writeTranslationLine(tmpl.file, *static_cast<TranslationTextSet*>(tmpl.writtenTexts),
                                  &translations, english);
}

void ParSet::loadTranslation(const char* folder, const char* language)
{
    translations.clear();
    if (language != nullptr && language[0] != '\0') translations.loadLanguage(folder, language);
    for (Parameter* parameter : creationOrder) parameter->translateCaptions();
    if (model != nullptr) {
        for (TranslatedCaption* button : model->buttonList) {
            if (button != nullptr) button->translateCaptions();
        }
    }
}

bool ParSet::exportTranslation(const char* folder, const char* fallbackFolder)
{
    TranslationTemplate file;
    if (!file.open(folder, fallbackFolder)) return false;
    CaptionTemplate tmpl;
    tmpl.file = file.file();
    tmpl.writtenTexts = &file.written();
    for (Parameter* parameter : creationOrder) parameter->writeCaptionTemplate(tmpl);
    if (model != nullptr) {
        for (TranslatedCaption* button : model->buttonList) {
            if (button != nullptr) button->writeCaptionTemplate(tmpl);
        }
    }
    return file.close();
}

}  // namespace velorin
