#include "settings/FileText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorin {

bool readTextFile(const char* path, size_t maxSize, bool noFollow, const char* what, std::string& text,
                  const std::function<bool(std::string_view text)>& enough)
{
    text.clear();
    // Without waiting: a FIFO (or a device) opens at once and is refused
    // below instead of holding the open until a writer comes.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    int fd;
    do fd = open(path, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fprintf(stderr, "%s %s cannot be opened: %s\n", what, path, strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "%s %s is not a regular file.\n", what, path);
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        fprintf(stderr, "%s %s is too large (%lld bytes, at most %zu).\n", what, path,
                static_cast<long long>(st.st_size), maxSize);
        close(fd);
        return false;
    }
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fprintf(stderr, "%s %s cannot be read: %s\n", what, path, strerror(errno));
            close(fd);
            text.clear();
            return false;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > maxSize) {
            fprintf(stderr, "%s %s is too large (more than %zu bytes).\n", what, path, maxSize);
            close(fd);
            text.clear();
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
        if (enough && enough(text)) break;
    }
    close(fd);
    return true;
}

}  // namespace velorin
