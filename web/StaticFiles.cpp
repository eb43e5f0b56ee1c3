#include "web/StaticFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velorin {

namespace {

#include "web/StaticFileData.inc"

static_assert(sizeof kStaticFileTable / sizeof kStaticFileTable[0] == kStaticFileCount);

struct SuffixType {
    const char* suffix;
    const char* type;
};

constexpr SuffixType kContentTypes[] = {
    {".html", "text/html; charset=UTF-8"},
    {".js", "application/javascript; charset=UTF-8"},
    {".less", "text/css; charset=UTF-8"},
    {".css", "text/css"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".ico", "image/x-icon"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".woff", "application/font-woff"},
    {".ttf", "application/octet-stream"},
    {".eot", "application/vnd.ms-fontobject"},
    {".map", "application/x-navimap"},
    {".woff2", "application/font-woff2"},
};

// Without openat2: walks the path one component at a time, refusing every
// symbolic link.
int openWithoutLinks(int folderFd, const char* name)
{
    char path[256];
    const size_t length = std::strlen(name);
    if (length >= sizeof path) return -1;
    std::memcpy(path, name, length + 1);
    int dir = dup(folderFd);
    char* part = path;
    while (dir >= 0) {
        char* slash = std::strchr(part, '/');
        if (slash == nullptr) {
            const int fd = openat(dir, part, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            close(dir);
            return fd;
        }
        *slash = 0;
        const int next = openat(dir, part, O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
        part = slash + 1;
    }
    return -1;
}

}  // namespace

const StaticFileEntry& staticFileEntry(int i)
{
    return kStaticFileTable[i];
}

const unsigned char* staticFileData()
{
    return kStaticFileBytes;
}

const StaticFileEntry* findStaticFile(const char* name)
{
    const size_t length = std::strlen(name);
    for (const StaticFileEntry& e : kStaticFileTable) {
        if (std::strncmp(e.storedName, name, length) == 0 && std::strcmp(e.storedName + length, ".gz") == 0)
            return &e;
    }
    return nullptr;
}

const char* contentTypeOf(const char* name)
{
    const size_t length = std::strlen(name);
    for (const SuffixType& s : kContentTypes) {
        const size_t n = std::strlen(s.suffix);
        if (length > n && strcasecmp(name + length - n, s.suffix) == 0) return s.type;
    }
    return nullptr;
}

bool isSafeStaticName(const char* name)
{
    if (name[0] == 0 || name[0] == '/') return false;
    if (std::strchr(name, '\\') != nullptr) return false;
    for (const char* segment = name; *segment != 0;) {
        const char* end = std::strchr(segment, '/');
        const size_t n = end != nullptr ? static_cast<size_t>(end - segment) : std::strlen(segment);
        if (n == 2 && segment[0] == '.' && segment[1] == '.') return false;
        if (end == nullptr) break;
        segment = end + 1;
    }
    return true;
}

int openBelowFolder(int folderFd, const char* name)
{
    if (folderFd < 0 || !isSafeStaticName(name)) return -1;
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, folderFd, name, &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = openWithoutLinks(folderFd, name);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    // Reads block as usual from here on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace velorin
