// The language text reader on arbitrary text.
//
// Properties: every translation the reader takes is written to a language
// template and read back unchanged (parse(format(t)) == t; a template
// holds no NUL bytes, no texts without a letter, and a translation cannot
// end in a carriage return, which the line end takes); a translation
// copied into a caption always fits it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "settings/Translation.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TranslationTable table;
    table.parseLanguageText(text);

    char* buffer = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&buffer, &length);
    FUZZ_CHECK(file != nullptr);
    fputc('\n', file);  // a first line never starts with a byte order mark
    TranslationTextSet written;
    size_t expected = 0;
    table.forEach([&](const std::string& english, const std::string& translation) {
        if (english.find('\0') != std::string::npos || translation.find('\0') != std::string::npos ||
            translation.back() == '\r')
            return;
        if (writeTranslationLine(file, written, &table, english.c_str())) ++expected;
    });
    fclose(file);

    TranslationTable back;
    back.parseLanguageText(std::string_view(buffer, length));
    FUZZ_CHECK(back.size() == expected);
    for (const std::string& english : written) {
        const std::string* original = table.find(english);
        const std::string* read = back.find(english);
        FUZZ_CHECK(original != nullptr && read != nullptr && *read == *original);
    }
    free(buffer);

    // Captions: whatever the table holds, the copy fits and ends.
    char caption[192];
    std::memset(caption, 'x', sizeof caption);
    const std::string english(text.substr(0, std::min<size_t>(text.size(), 300)));
    translateText(&table, caption, sizeof caption, english.c_str(), true);
    FUZZ_CHECK(std::memchr(caption, 0, sizeof caption) != nullptr);
    std::string numbered;
    translateNumberedText(&table, numbered, english.c_str(), true);
    if (table.find(english.c_str()) == nullptr &&
        table.find(numberedTranslationKey(english.c_str())) == nullptr)
        FUZZ_CHECK(numbered == english.c_str());
    return 0;
}
