// Caption translation: the table of English texts and their translations,
// the language texts built into the program and the language files (.vnl),
// and the language template "Export.vnl".
//
// Language text: one line per text, the English text, "=" and the
// translation; the template writes "%-*s= %s" (the English text padded to a
// column, then "= " and the translation). In both texts a backslash, a line
// break and "=" are written as "\\", "\n" and "\=". Reading splits a line at
// its first "=" that is not escaped, drops the blanks before it and one blank
// after it, and skips lines without "=" and lines with an empty side. Lines
// may end in LF or CR LF; a UTF-8 byte order mark at the start is skipped.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace velorin {

constexpr const char* kLanguageFileExtension = ".vnl";
constexpr const char* kTranslationTemplateName = "Export.vnl";
// Width the English text is padded to in the template.
constexpr int kTranslationTemplateColumn = 50;
// Language files larger than this are refused.
constexpr size_t kMaxLanguageFileSize = 16u * 1024u * 1024u;

class TranslationTable {
public:
    void clear() { map_.clear(); }
    size_t size() const { return map_.size(); }
    // Adds or replaces one translation; an empty side is ignored.
    void set(std::string_view english, std::string_view translation);
    // The translation of english, or null.
    const std::string* find(std::string_view english) const;
    // find, and for a text with blanks at its ends that has no translation
    // of its own, the translation of the text without them, with the same
    // blanks put back around it (a language line cannot keep such blanks):
    // then the result is stored in padded and points there. Null for none.
    const std::string* findKeepingBlanks(std::string_view english, std::string& padded) const;
    // Calls f(english, translation) for every entry, in no particular order.
    template <class F>
    void forEach(F f) const
    {
        for (const auto& [english, translation] : map_) f(english, translation);
    }

    // Adds the lines of a language text; returns the number taken.
    size_t parseLanguageText(std::string_view text);
    // Adds the lines of a language file; false, with a message, when it
    // cannot be read.
    bool loadLanguageFile(const char* path);
    // Adds a language: the built-in language of that name (its file name
    // without ".vnl"), else the file folder + "/" + language + ".vnl". A
    // language name holding a path separator is refused, so that only the
    // folder is read. False when the language cannot be found or read.
    bool loadLanguage(const char* folder, const char* language);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> map_;
};

// Copies into dest (capacity bytes with the terminator) the table's
// translation of english (findKeepingBlanks) when translatable is set and
// the table has one, else english itself; cut at a character boundary to fit. A translation
// that does not fit is reported: "Translated text is too long (%d bytes, max
// %d): %s". Returns whether dest changed. A null table translates nothing.
bool translateText(const TranslationTable* table, char* dest, size_t capacity, const char* english,
                   bool translatable);
// translateText with translatable set.
bool translateTextPlain(const TranslationTable* table, char* dest, size_t capacity, const char* english);

// The form under which a text with numbers is translated: every run of
// digits replaced by "#".
std::string numberedTranslationKey(std::string_view english);
// Translates a text whose numbers vary: looks the text up as it is, then in
// its numbered form, and puts the numbers back into the "#" places of the
// translation in order. translated receives the result (english when there
// is no translation or translatable is clear). Returns whether it changed.
bool translateNumberedText(const TranslationTable* table, std::string& translated, const char* english,
                           bool translatable);

// The English texts already written to a template.
using TranslationTextSet = std::unordered_set<std::string>;

// Writes one template line "%-*s= %s" (the English text, then its current
// translation as translateText finds it, or the English text again when
// there is none) for a text not
// yet written; texts without a letter are skipped. Returns whether a line
// was written.
bool writeTranslationLine(std::FILE* file, TranslationTextSet& written, const TranslationTable* table,
                          const char* english);

// The language template file being written.
class TranslationTemplate {
public:
    TranslationTemplate() = default;
    ~TranslationTemplate();
    TranslationTemplate(const TranslationTemplate&) = delete;
    TranslationTemplate& operator=(const TranslationTemplate&) = delete;

    // Creates folder + "/Export.vnl", or, when that fails, fallbackFolder +
    // "/Export.vnl". False, with a message, when neither can be created.
    bool open(const char* folder, const char* fallbackFolder);
    // Closes the file; false when writing or closing failed.
    bool close();

    std::FILE* file() const { return file_; }
    TranslationTextSet& written() { return written_; }
    const std::string& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    TranslationTextSet written_;
};

// The languages built into the program, in table order; each file name is
// the language name, its native name in brackets and ".vnl".
struct BuiltInLanguage {
    const char* fileName;
    std::string_view text;
};
int builtInLanguageCount();
const BuiltInLanguage& builtInLanguage(int index);
// The index of the built-in language whose file name, without ".vnl", is
// language (or whose whole file name is); -1 for none.
int findBuiltInLanguage(std::string_view language);

}  // namespace velorin
