#include "settings/Translation.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "settings/BoundedText.h"
#include "settings/FileText.h"

namespace velorin {

namespace {

constexpr BuiltInLanguage kLanguages[] = {
// The length from the literal itself: measuring long texts at compile time
// would run past the constant-evaluation limits.
#define VELORIN_LANGUAGE(fileName, text) {fileName, std::string_view(text, sizeof(text) - 1)},
#include "settings/BuiltInLanguages.inc"
#undef VELORIN_LANGUAGE
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool hasLetter(std::string_view text)
{
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalpha(u)) return true;
    }
    return false;
}

std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '=')
            out += "\\=";
        else
            out += c;
    }
    return out;
}

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '\\' || next == '=') {
                out += next;
                ++i;
                continue;
            }
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Splits a language line at its first "=" that is not escaped; false when
// it has none.
bool splitLine(std::string_view line, std::string& english, std::string& translation)
{
    size_t at = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == '=') {
            at = i;
            break;
        }
    }
    if (at == std::string_view::npos) return false;
    std::string_view left = line.substr(0, at);
    while (!left.empty() && (left.back() == ' ' || left.back() == '\t')) left.remove_suffix(1);
    std::string_view right = line.substr(at + 1);
    if (!right.empty() && right.front() == ' ') right.remove_prefix(1);
    english = unescape(left);
    translation = unescape(right);
    return true;
}

}  // namespace

// ---- TranslationTable ----

void TranslationTable::set(std::string_view english, std::string_view translation)
{
    if (english.empty() || translation.empty()) return;
    map_.insert_or_assign(std::string(english), std::string(translation));
}

const std::string* TranslationTable::find(std::string_view english) const
{
    auto it = map_.find(english);
    return it != map_.end() ? &it->second : nullptr;
}

const std::string* TranslationTable::findKeepingBlanks(std::string_view english, std::string& padded) const
{
    if (const std::string* exact = find(english)) return exact;
    const size_t first = english.find_first_not_of(' ');
    if (first == std::string_view::npos) return nullptr;
    const size_t last = english.find_last_not_of(' ');
    if (first == 0 && last + 1 == english.size()) return nullptr;
    const std::string* trimmed = find(english.substr(first, last + 1 - first));
    if (trimmed == nullptr) return nullptr;
    padded.assign(first, ' ');
    padded += *trimmed;
    padded.append(english.size() - last - 1, ' ');
    return &padded;
}

size_t TranslationTable::parseLanguageText(std::string_view text)
{
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    size_t taken = 0;
    std::string english;
    std::string translation;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!splitLine(line, english, translation) || english.empty() || translation.empty()) continue;
        set(english, translation);
        ++taken;
    }
    return taken;
}

bool TranslationTable::loadLanguageFile(const char* path)
{
    std::string text;
    if (!readTextFile(path, kMaxLanguageFileSize, false, "Language file", text)) return false;
    parseLanguageText(text);
    return true;
}

bool TranslationTable::loadLanguage(const char* folder, const char* language)
{
    if (!language || !*language) return false;
    int builtIn = findBuiltInLanguage(language);
    if (builtIn >= 0) {
        parseLanguageText(kLanguages[builtIn].text);
        return true;
    }
    std::string_view name = language;
    if (name.find_first_of("/\\") != std::string_view::npos) {
        fprintf(stderr, "Language %s is not loaded: a language name holds no folder.\n", language);
        return false;
    }
    if (!folder || !*folder) {
        fprintf(stderr, "Language %s is not built in and there is no language folder.\n", language);
        return false;
    }
    std::string path = std::string(folder) + "/" + language + kLanguageFileExtension;
    return loadLanguageFile(path.c_str());
}

// ---- translation ----

bool translateText(const TranslationTable* table, char* dest, size_t capacity, const char* english,
                   bool translatable)
{
    if (!dest || capacity == 0) return false;
    std::string_view source = english ? english : "";
    std::string padded;
    if (translatable && table) {
        if (const std::string* translation = table->findKeepingBlanks(source, padded)) {
            source = translation->c_str();
            if (source.size() > capacity - 1)
                fprintf(stderr, "Translated text is too long (%d bytes, max %d): %s\n",
                        static_cast<int>(source.size()), static_cast<int>(capacity - 1),
                        translation->c_str());
        }
    }
    size_t n = utf8FitLength(source, capacity - 1);
    bool changed = strnlen(dest, capacity) != n || std::memcmp(dest, source.data(), n) != 0;
    if (changed) {
        std::memmove(dest, source.data(), n);
        dest[n] = 0;
    }
    return changed;
}

bool translateTextPlain(const TranslationTable* table, char* dest, size_t capacity, const char* english)
{
    return translateText(table, dest, capacity, english, true);
}

std::string numberedTranslationKey(std::string_view english)
{
    std::string key;
    key.reserve(english.size());
    for (size_t i = 0; i < english.size();) {
        if (std::isdigit(static_cast<unsigned char>(english[i]))) {
            while (i < english.size() && std::isdigit(static_cast<unsigned char>(english[i]))) ++i;
            key += '#';
        } else {
            key += english[i++];
        }
    }
    return key;
}

bool translateNumberedText(const TranslationTable* table, std::string& translated, const char* english,
                           bool translatable)
{
    std::string_view text = english ? english : "";
    std::string result;
    const std::string* translation = nullptr;
    if (translatable && table) {
        translation = table->find(text);
        if (translation) {
            result = *translation;
        } else if ((translation = table->find(numberedTranslationKey(text)))) {
            std::vector<std::string_view> numbers;
            for (size_t i = 0; i < text.size();) {
                if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
                    ++i;
                    continue;
                }
                size_t start = i;
                while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                numbers.push_back(text.substr(start, i - start));
            }
            size_t next = 0;
            for (char c : *translation) {
                if (c == '#' && next < numbers.size())
                    result += numbers[next++];
                else
                    result += c;
            }
        }
    }
    if (!translation) result = text;
    bool changed = result != translated;
    translated = std::move(result);
    return changed;
}

bool writeTranslationLine(std::FILE* file, TranslationTextSet& written, const TranslationTable* table,
                          const char* english)
{
    if (!file || !english || !hasLetter(english)) return false;
    if (!written.insert(english).second) return false;
    std::string padded;
    const std::string* translation = table ? table->findKeepingBlanks(english, padded) : nullptr;
    std::string left = escape(english);
    std::string right = escape(translation ? std::string_view(*translation) : std::string_view(english));
    std::fprintf(file, "%-*s= %s\n", kTranslationTemplateColumn, left.c_str(), right.c_str());
    return true;
}

// ---- TranslationTemplate ----

TranslationTemplate::~TranslationTemplate()
{
    close();
}

bool TranslationTemplate::open(const char* folder, const char* fallbackFolder)
{
    close();
    written_.clear();
    for (const char* dir : {folder, fallbackFolder}) {
        if (!dir || !*dir) continue;
        std::string path = std::string(dir) + "/" + kTranslationTemplateName;
        file_ = std::fopen(path.c_str(), "w");
        if (file_) {
            path_ = path;
            return true;
        }
        fprintf(stderr, "Language template %s cannot be written: %s\n", path.c_str(), strerror(errno));
    }
    path_.clear();
    return false;
}

bool TranslationTemplate::close()
{
    if (!file_) return true;
    bool ok = std::ferror(file_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) fprintf(stderr, "Language template %s was not written completely.\n", path_.c_str());
    return ok;
}

// ---- built-in languages ----

int builtInLanguageCount()
{
    return static_cast<int>(std::size(kLanguages));
}

const BuiltInLanguage& builtInLanguage(int index)
{
    return kLanguages[index];
}

int findBuiltInLanguage(std::string_view language)
{
    const size_t extension = std::strlen(kLanguageFileExtension);
    for (int i = 0; i < builtInLanguageCount(); ++i) {
        std::string_view file = kLanguages[i].fileName;
        if (file == language) return i;
        if (file.size() > extension && file.substr(0, file.size() - extension) == language) return i;
    }
    return -1;
}

}  // namespace velorin
