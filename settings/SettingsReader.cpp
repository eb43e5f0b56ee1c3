#include "settings/SettingsReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorin {

namespace {

BuiltInSettingsLookup builtInLookup = nullptr;

// Reads the whole file at path into text; false with a message on failure.
bool readWholeFile(const char* path, std::string& text)
{
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fprintf(stderr, "Settings file %s cannot be opened: %s\n", path, strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "Settings file %s is not a readable file.\n", path);
        close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxSettingsFileSize) {
        fprintf(stderr, "Settings file %s is too large (%lld bytes, at most %zu).\n", path,
            static_cast<long long>(st.st_size), kMaxSettingsFileSize);
        close(fd);
        return false;
    }
    text.clear();
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fprintf(stderr, "Settings file %s cannot be read: %s\n", path, strerror(errno));
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (text.size() + static_cast<size_t>(n) > kMaxSettingsFileSize) {
            fprintf(stderr, "Settings file %s is too large (more than %zu bytes).\n", path,
                kMaxSettingsFileSize);
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool isBlank(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

}  // namespace

bool parseSettingsText(std::string_view text, SettingsTree& tree, SettingsReadReport* report)
{
    tree.eraseNodes();
    SettingsReadReport r;
    SettingsTree::Section* current = nullptr;
    bool anyContent = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        std::string_view line = text.substr(pos, end - pos);
        // Step over the line end: LF, CR LF or a lone CR.
        if (end < text.size()) {
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            ++end;
        }
        pos = end;
        ++r.lines;

        if (isBlank(line))
            continue;
        anyContent = true;
        if (line.find('\0') != std::string_view::npos) {
            if (line.front() == '[')
                current = nullptr;
            ++r.skippedLines;
            continue;
        }
        if (line.front() == '[') {
            size_t close = line.rfind(']');
            if (close == std::string_view::npos) {
                // Unterminated: what follows cannot be placed safely.
                current = nullptr;
                ++r.skippedLines;
                continue;
            }
            current = &tree.createSectionNode(line.substr(1, close - 1));
            ++r.sections;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || !current) {
            ++r.skippedLines;
            continue;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        auto it = current->find(key);
        if (it == current->end())
            current->emplace(std::string(key), std::string(value));
        else
            it->second.assign(value);
        ++r.values;
    }
    if (report)
        *report = r;
    if (anyContent && r.sections == 0) {
        tree.eraseNodes();
        return false;
    }
    return true;
}

void setBuiltInSettingsLookup(BuiltInSettingsLookup lookup)
{
    builtInLookup = lookup;
}

bool readSettingsFile(uint8_t kind, const char* path, SettingsTree& tree, SettingsReadReport* report)
{
    tree.eraseNodes();
    if (report)
        *report = SettingsReadReport();
    if (!path || !*path) {
        fprintf(stderr, "Settings file name is empty.\n");
        return false;
    }
    bool ok;
    SettingsReadReport r;
    if (kind != kSettingsTextFile) {
        std::string_view text;
        if (!builtInLookup || !builtInLookup(path, &text)) {
            fprintf(stderr, "Built-in settings %s not found.\n", path);
            return false;
        }
        ok = parseSettingsText(text, tree, &r);
    } else {
        std::string text;
        if (!readWholeFile(path, text))
            return false;
        ok = parseSettingsText(text, tree, &r);
    }
    if (report)
        *report = r;
    if (!ok) {
        fprintf(stderr, "Settings file %s holds no settings section.\n", path);
        return false;
    }
    if (r.skippedLines)
        fprintf(stderr, "Settings file %s: %zu unreadable line%s skipped.\n", path, r.skippedLines,
            r.skippedLines == 1 ? "" : "s");
    return true;
}

bool readSettingsFileSimple(const char* path, SettingsTree& tree)
{
    return readSettingsFile(kSettingsTextFile, path, tree);
}

}  // namespace velorin
