// Presets between the browser and the preset folder: a multipart upload that
// becomes a new dated user preset, and the download of a built-in or user
// preset as a file.
//
// An upload is received whole before anything else happens, without the
// global model mutex, so that a slow or stalled client delays no other
// request; the mutex is held only while the received file is written, read
// back and saved as a preset.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

#include "core/AssertLog.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "model/ParameterIds.h"
#include "settings/AtomicFileSave.h"
#include "settings/FactoryPresets.h"
#include "settings/PresetEntry.h"
#include "settings/PresetLibrary.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"
#include "settings/SettingsWriter.h"
#include "web/HttpServer.h"
#include "web/ModelLock.h"
#include "web/ServerWorker.h"

namespace velorin {

namespace {

constexpr int64_t kPresetLimit = 524287;
constexpr int64_t kMediaLimit = 1073741824;
constexpr size_t kMinimumUpload = 65;
constexpr size_t kFileNameLimit = 256;
// The presets list, which answers "load" and "enumerate".
constexpr int kPresetsListId = ID_ENUMACTION_PRESETTRESK;
constexpr const char* kStoreFailed = "Error uploading or storing file.";

const char* findBytes(const char* from, const char* end, const char* what)
{
    const size_t n = std::strlen(what);
    if (from == nullptr || from >= end || static_cast<size_t>(end - from) < n) return nullptr;
    return static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), what, n));
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The value of the last "Content-Length: " line of the header, -1 without
// one; digits only (a value that is no number counts as none), capped so
// that it never overflows.
int64_t contentLength(const char* header, const char* end)
{
    int64_t value = -1;
    for (const char* at = findBytes(header, end, "Content-Length: "); at != nullptr;
         at = findBytes(at + 1, end, "Content-Length: ")) {
        const char* c = at + 16;
        if (c >= end || *c < '0' || *c > '9') {
            value = -1;
            continue;
        }
        int64_t v = 0;
        for (; c < end && *c >= '0' && *c <= '9'; ++c) v = v < kMediaLimit * 16 ? v * 10 + (*c - '0') : v;
        value = v;
    }
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits become one byte; in place.
void decodePercent(char* text)
{
    char* out = text;
    for (const char* in = text; *in != 0;) {
        if (in[0] == '%' && hexDigit(in[1]) >= 0 && hexDigit(in[2]) >= 0) {
            *out++ = static_cast<char>(hexDigit(in[1]) << 4 | hexDigit(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

// Replaces, in place, every byte that is not part of a well-formed UTF-8
// character and every control character with '_', so that an uploaded name
// is safe as a file name and as text on every page.
void makeNameSafe(char* text)
{
    auto* p = reinterpret_cast<unsigned char*>(text);
    while (*p != 0) {
        const unsigned char c = *p;
        size_t extra = 0;
        uint32_t lowest = 0;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) *p = '_';
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            lowest = 0x10000;
        }
        uint32_t code = extra == 0 ? 0 : c & (0x3F >> extra);
        size_t k = 1;
        for (; extra != 0 && k <= extra && (p[k] & 0xC0) == 0x80; ++k) code = code << 6 | (p[k] & 0x3F);
        const bool whole = extra != 0 && k == extra + 1 && code >= lowest && code <= 0x10FFFF &&
                           (code < 0xD800 || code > 0xDFFF) && !(code >= 0x80 && code < 0xA0);
        if (!whole) {
            *p++ = '_';
            continue;
        }
        p += extra + 1;
    }
}

// The upload's file name from the part headers' filename="...", without
// folders and made safe; a default name when it has none.
void partFileName(const char* partHeaders, const char* headersEnd, bool media, char* fileName)
{
    if (const char* quoted = findBytes(partHeaders, headersEnd, "filename=\"")) {
        quoted += 10;
        const char* close = static_cast<const char*>(
            std::memchr(quoted, '"', static_cast<size_t>(headersEnd - quoted)));
        size_t n = close != nullptr ? static_cast<size_t>(close - quoted) : 0;
        if (n > kFileNameLimit) n = kFileNameLimit;
        std::memcpy(fileName, quoted, n);
        fileName[n] = 0;
        const char* last = fileName;
        for (const char* c = fileName; *c != 0; ++c) {
            if (*c == '/' || *c == '\\') last = c + 1;
        }
        std::memmove(fileName, last, std::strlen(last) + 1);
    }
    makeNameSafe(fileName);
    if (fileName[0] == 0) std::strcpy(fileName, media ? "media" : "Uploaded.unknown");
}

// The data written to a new file at path (never through a link); false,
// with no file left, when it can't be.
bool writeUploadFile(const char* path, const char* data, size_t length)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) close(fd);
        return false;
    }
    const bool written = std::fwrite(data, 1, length, file) == length;
    if (std::fclose(file) != 0 || !written) {
        unlink(path);
        return false;
    }
    return true;
}

// The uploaded preset at temporary saved under its dated name in the
// library, which rescans it; the presets list is marked changed.
void storeUploadedPreset(Model* model, PresetLibrary* library, const char* temporary)
{
    SettingsTree tree;
    if (!readSettingsFileSimple(temporary, tree) || tree.empty()) {
        fputs("Could not parse preset file\n", stderr);
    } else {
        PresetInfo info;
        readPresetInfo(temporary, tree, info);
        makeNameSafe(info.name);
        makeNameSafe(info.author);
        char path[PresetEntry::kPathSize] = {};
        bool saved = makeDatedPresetPath(path, sizeof path, library->folder(), info.author, info.name,
                                         info.date);
        if (saved) {
            tree.createSectionNode(kPresetInfoSection);
            tree.setValue(kPresetInfoSection, kPresetInfoName, info.name);
            tree.setValue(kPresetInfoSection, kPresetInfoAuthor, info.author);
            char date[32];
            snprintf(date, sizeof date, "%lld", static_cast<long long>(info.date));
            tree.setValue(kPresetInfoSection, kPresetInfoDate, date);
            std::string text;
            formatSettingsText(tree, text);
            saved = saveFileAtomically(path, text);
        }
        PresetEntry* entry = nullptr;
        if (saved && library->lock()) {
            entry = library->rescan(path);
            if (entry != nullptr) library->markRecentlyUsed(entry);
            library->unlock();
        }
        if (entry != nullptr) {
            if (model->parSet() != nullptr) {
                if (Parameter* list = model->parSet()->parameterById(kPresetsListId)) list->markAllChanged(1);
            }
        } else {
            fputs("Could not export new preset\n", stderr);
        }
    }
    tree.eraseNodes();
}

bool endsWithPresetExtension(const char* t)
{
    const size_t n = std::strlen(t);
    if (n <= 4) return false;
    const char* e = t + n - 4;
    return strcasecmp(e, ".vnq") == 0 || strcasecmp(e, ".vnx") == 0 || strcasecmp(e, ".vnk") == 0;
}

}  // namespace

size_t ServerWorker::receiveBody(char* buffer, size_t count)
{
    size_t have = 0;
    if (body_ != nullptr && bodyCount_ > 0) {
        have = static_cast<size_t>(bodyCount_) < count ? static_cast<size_t>(bodyCount_) : count;
        std::memcpy(buffer, body_, have);
    }
    while (have < count && !stopRequested.load()) {
        const ssize_t n = receiveWithin(buffer + have, count - have);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    return have;
}

std::unique_ptr<char[]> ServerWorker::receiveUpload(const char* headerStart, const char* headerEnd,
                                                    bool large, size_t& received)
{
    const int64_t length = contentLength(headerStart, headerEnd);
    if (length <= 0) {
        sendError(501, "INTERNAL SERVER ERROR", "No data received!");
        drainUnread();
        return nullptr;
    }
    if (length >= (large ? kMediaLimit : kPresetLimit)) {
        sendError(501, "INTERNAL SERVER ERROR", "Unexpectedly large amount of data received!");
        drainUnread();
        return nullptr;
    }
    const size_t wanted = static_cast<size_t>(length < kPresetLimit ? length : kPresetLimit);
    std::unique_ptr<char[]> upload(new (std::nothrow) char[wanted + 1]);
    if (upload == nullptr) {
        sendError(501, "UPLOAD ERROR", "File was not saved");
        return nullptr;
    }
    received = receiveBody(upload.get(), wanted);
    upload[received] = 0;
    if (received < wanted || received <= kMinimumUpload) {
        sendError(501, "INTERNAL SERVER ERROR", "Not all data arrived!");
        return nullptr;
    }
    return upload;
}

void ServerWorker::handleUpload(char* rest)
{
    // The header lines follow the target, which ends in a NUL put there when
    // the request was read; the body (if any came with them) follows those.
    char* cursor = rest;
    parseSessionId(&cursor);
    const char* headerStart = rest + std::strlen(rest) + 1;
    const char* headerEnd = body_ != nullptr ? body_ : headerStart;
    if (headerEnd < headerStart) headerEnd = headerStart;

    bool media = false;
    bool update = false;
    bool preset = false;
    if (startsWith(cursor, "/media")) {
        media = true;
        cursor += 6;
    }
    if (startsWith(cursor, "/update")) {
        update = true;
        cursor += 7;
    }
    if (startsWith(cursor, "/preset.vnq") || startsWith(cursor, "/preset.vnx")) {
        preset = true;
        cursor += 11;
    }
    if (*cursor != 0) {
        sendError(404, "NOT FOUND", "Bad formatted request");
        drainUnread();
        return;
    }
    size_t received = 0;
    std::unique_ptr<char[]> upload = receiveUpload(headerStart, headerEnd, media || update, received);
    if (upload == nullptr) return;
    char* const buffer = upload.get();
    const char* const end = buffer + received;

    // The boundary line, the part headers and where the part's data starts.
    size_t boundaryLength = 0;
    while (boundaryLength<received&& static_cast<unsigned char>(buffer[boundaryLength])> 32) ++boundaryLength;
    const char* partHeaders = buffer + boundaryLength + 2;
    const char* type = findBytes(partHeaders, end, "application/");
    const char* headersEnd = type != nullptr ? findBytes(type, end, "\r\n\r\n") : nullptr;
    if (boundaryLength == 0 || headersEnd == nullptr) {
        sendError(501, "UPLOAD ERROR", "File was not saved");
        return;
    }
    const char* data = headersEnd + 4;
    char fileName[kFileNameLimit + 1] = {};
    partFileName(partHeaders, headersEnd, media, fileName);

    // The part's data ends at the closing delimiter.
    std::string delimiter = "\r\n";
    delimiter.append(buffer, boundaryLength);
    delimiter += "--\r\n";
    const char* dataEnd = findBytes(data, end, delimiter.c_str());

    // Only preset uploads have a destination.
    if (!preset) {
        setLastMessage(kStoreFailed, false);
        sendError(501, "UPLOAD ERROR", "File was not saved");
        return;
    }
    ModelLock lock(owner_->instance());
    Model* model = lock.model();
    PresetLibrary* library = model != nullptr ? model->presetLibrary : nullptr;
    char temporary[PresetEntry::kPathSize] = {};
    const std::string temporaryName = std::string(fileName) + ".up";
    // Only a plain file name directly in the preset folder is written, and
    // only content that ends in its closing delimiter.
    if (library == nullptr || temporaryName.size() > kFileNameLimit ||
        !library->userPresetPath(temporaryName.c_str(), temporary, sizeof temporary) || dataEnd == nullptr ||
        !writeUploadFile(temporary, data, static_cast<size_t>(dataEnd - data))) {
        setLastMessage(kStoreFailed, false);
        sendError(501, "UPLOAD ERROR", "File was not saved");
        return;
    }
    storeUploadedPreset(model, library, temporary);
    if (unlink(temporary) != 0) fprintf(stderr, "Deleting %s failed\n", temporary);
    upload.reset();
    sendText(
        "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
        "<script language=\"JavaScript\">document.location=\"../../../top/\";</script>\n");
}

void ServerWorker::handlePresetDownload(Model* model, char* t)
{
    if (!endsWithPresetExtension(t)) {
        sendError(403, "FORBIDDEN", "No access to this URL!");
        return;
    }
    decodePercent(t);
    const char* name = t;
    for (const char* c = t; *c != 0; ++c) {
        if (*c == '/' || *c == ':' || *c == '\\') name = c + 1;
    }
    // Only "/" and a plain file name: no folder part, no "." or "..".
    if (t[0] != '/' || name != t + 1 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        !endsWithPresetExtension(name)) {
        sendError(403, "FORBIDDEN", "No access to this URL!");
        return;
    }
    PresetLibrary* library = model != nullptr ? model->presetLibrary : nullptr;
    static const char kHead[] =
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: hmax-age=3600\r\n\r\n";
    if (library != nullptr && library->lock()) {
        // A built-in preset is named without an extension; the client asks
        // for it with one.
        const size_t stem = std::strlen(name) - 4;
        PresetEntry* entry = nullptr;
        for (PresetEntry* e : library->entries()) {
            if (e == nullptr) continue;
            if (std::strncmp(e->path, name, PresetEntry::kPathSize - 1) == 0 ||
                (e->isBuiltIn() && std::strlen(e->path) == stem && std::strncmp(e->path, name, stem) == 0)) {
                entry = e;
                break;
            }
        }
        if (entry != nullptr && entry->isBuiltIn() && entry->value >= 0 &&
            entry->value < factoryPresetCount()) {
            const std::string_view text = factoryPresetTextOf(entry->value);
            library->unlock();
            sendText(kHead);
            sendRaw(text.data(), text.size());
            return;
        }
        library->unlock();
        char path[PresetEntry::kPathSize] = {};
        bool known = false;
        if (library->userPresetPath(name, path, sizeof path) && library->lock()) {
            PresetEntry* user = library->findByPath(path);
            known = user != nullptr && !user->isBuiltIn();
            library->unlock();
        }
        const int fd = known ? open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (fd >= 0) {
            sendText(kHead);
            char piece[1024];
            for (;;) {
                const ssize_t n = read(fd, piece, sizeof piece);
                if (n <= 0 || sendRaw(piece, static_cast<size_t>(n)) < 0) break;
            }
            close(fd);
            return;
        }
    }
    sendError(404, "NOT FOUND", "Preset does not exist!");
}

}  // namespace velorin
