#include "settings/AtomicFileSave.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <random>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorin {

namespace {

AtomicSaveHook saveHook = nullptr;
void* saveHookContext = nullptr;

constexpr std::string_view kTemporaryInfix = ".NEW";
constexpr size_t kRandomLength = 6;

// Runs the hook before a step; false (errno EIO) when it declines the step.
bool stepAllowed(AtomicSaveStep step)
{
    if (saveHook && !saveHook(step, saveHookContext)) {
        errno = EIO;
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool syncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc = fsync(fd);
    int err = errno;
    close(fd);
    // Some file systems cannot sync a folder; that is not a failed save.
    if (rc != 0 && err != EINVAL && err != EROFS) {
        errno = err;
        return false;
    }
    return true;
}

void report(const char* path, const char* what)
{
    fprintf(stderr, "Saving %s failed: %s (%s)\n", path, what, strerror(errno));
}

// path + ".NEW." + six random characters.
std::string temporaryName(const std::string& path)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()) << 32 ^
                                        static_cast<uint64_t>(time(nullptr)));
    std::string name = path;
    name += kTemporaryInfix;
    name += '.';
    for (size_t i = 0; i < kRandomLength; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

constexpr int kNameAttempts = 100;

// Creates a temporary file under a name that did not exist (mode 0666 less
// the umask, like any new file); its descriptor, or -1 with errno.
int createTemporary(const std::string& path, std::string& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryName(path);
        int fd;
        do fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The folder's save lock, held while the object lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        const std::string name = folder + "/" + kSaveLockName;
        do fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) return;
        for (int waited = 0;; waited += kStepMs) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
                // A file system without locks: save as before, unserialised.
                locked_ = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kSaveLockWaitMs) {
                if (errno == EWOULDBLOCK) errno = ETIMEDOUT;
                return;
            }
            usleep(kStepMs * 1000);
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool locked() const { return locked_; }

private:
    static constexpr int kStepMs = 5;
    int fd_ = -1;
    bool locked_ = false;
};

// Removes what killed savers of this path left: path + ".NEW" and
// path + ".NEW." + six characters. Only called under the folder's lock, so
// no live save owns such a file.
void removeLeftovers(const std::string& folder, const std::string& path)
{
    const std::string prefix = baseNameOf(path) + std::string(kTemporaryInfix);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const int fd = dirfd(dir);
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix) continue;
        const size_t rest = name.size() - prefix.size();
        if (rest != 0 && (rest != kRandomLength + 1 || name[prefix.size()] != '.')) continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

// The files are read in chunks of kChunk bytes from the heap: the saves run
// on the autosave thread, whose stack is 64 KiB. Null when none can be had.
constexpr size_t kChunk = 65536;
std::unique_ptr<char[]> readChunk()
{
    return std::unique_ptr<char[]>(new (std::nothrow) char[kChunk]);
}

// Whether path names a regular file (not followed through a link) whose
// bytes are exactly text.
bool holdsText(const std::string& path, std::string_view text)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != text.size())
        return false;
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const std::unique_ptr<char[]> chunk = readChunk();
    if (!chunk) {
        close(fd);
        return false;
    }
    char* const buffer = chunk.get();
    size_t at = 0;
    bool same = true;
    for (;;) {
        ssize_t n = read(fd, buffer, kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = n == 0 && at == text.size();
            break;
        }
        const size_t got = static_cast<size_t>(n);
        if (got > text.size() - at || memcmp(buffer, text.data() + at, got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    close(fd);
    return same;
}

// Copies the file at from into the already created file fd.
bool copyInto(const char* from, int fd)
{
    int in;
    do in = open(from, O_RDONLY | O_CLOEXEC);
    while (in < 0 && errno == EINTR);
    if (in < 0) return false;
    const std::unique_ptr<char[]> chunk = readChunk();
    if (!chunk) {
        close(in);
        errno = ENOMEM;
        return false;
    }
    char* const buffer = chunk.get();
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAll(fd, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    int err = errno;
    close(in);
    errno = err;
    return ok && fsync(fd) == 0;
}

// path + ".bak" becomes the old file: a hard link (or, without links, a
// copy) under a temporary name, renamed onto ".bak".
bool keepBackup(const std::string& path, const std::string& bakPath)
{
    std::string temporary;
    if (stepAllowed(AtomicSaveStep::MakeBackup)) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            temporary = temporaryName(path);
            if (link(path.c_str(), temporary.c_str()) == 0) {
                // A ".bak" that already is a link to the file leaves the
                // rename nothing to do, and the temporary name in place.
                const bool renamed = rename(temporary.c_str(), bakPath.c_str()) == 0;
                int err = errno;
                unlink(temporary.c_str());
                errno = err;
                return renamed;
            }
            if (errno == ENOENT) return true;  // removed meanwhile: nothing to keep
            if (errno != EEXIST) break;
        }
    }
    // No hard links here: a copy.
    if (!stepAllowed(AtomicSaveStep::CopyBackup)) return false;
    int fd = createTemporary(path, temporary);
    if (fd < 0) return false;
    bool ok = copyInto(path.c_str(), fd);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temporary.c_str(), bakPath.c_str()) == 0) return true;
    if (ok) err = errno;
    unlink(temporary.c_str());
    errno = err;
    return false;
}

bool startsWithProc(const char* path)
{
    return std::strncmp(path, "/proc/", 6) == 0;
}

// A name that must be written to as it is, not replaced: a device, a FIFO
// or a socket it reaches (also through a link, as /dev/null), or an open
// file's name in /proc (/dev/stdout, /dev/fd/1: whatever standard output
// is). Replacing it with a new file would destroy it.
bool isWrittenInPlace(const std::string& path)
{
    struct stat reached;
    if (stat(path.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode) && !S_ISDIR(reached.st_mode))
        return true;
    char target[16] = {};
    if (readlink(path.c_str(), target, sizeof target - 1) >= 6 && startsWithProc(target)) return true;
    char* folder = realpath(folderOf(path).c_str(), nullptr);
    const bool inProc = folder != nullptr && startsWithProc(folder);
    free(folder);
    return inProc;
}

// The text written straight into such a name, after what it holds (a
// regular file behind standard output keeps what went to it before); a
// FIFO is written once its reader has opened it, as a shell would.
bool writeInPlace(const char* path, std::string_view text)
{
    int fd;
    do fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        report(path, "cannot open it");
        return false;
    }
    bool ok = writeAll(fd, text.data(), text.size());
    if (!ok) report(path, "cannot write it");
    const int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        report(path, "cannot close it");
    }
    errno = err;
    return ok;
}

}  // namespace

void setAtomicSaveHook(AtomicSaveHook hook, void* context)
{
    saveHook = hook;
    saveHookContext = context;
}

bool saveFileAtomically(const char* path, std::string_view text, SavedFileAccess access)
{
    if (!path || !*path) {
        fprintf(stderr, "Saving failed: empty file name\n");
        return false;
    }
    const std::string target(path);
    const std::string folder = folderOf(target);
    const std::string bakPath = target + ".bak";

    struct stat oldStat;
    bool haveOld = lstat(path, &oldStat) == 0;
    if (haveOld && S_ISDIR(oldStat.st_mode)) {
        errno = EISDIR;
        report(path, "the name is a folder");
        return false;
    }
    if (haveOld && isWrittenInPlace(target)) return writeInPlace(path, text);

    // 0. One save at a time in this folder; what killed savers left goes.
    if (!stepAllowed(AtomicSaveStep::Lock)) {
        report(path, "cannot lock the folder");
        return false;
    }
    FolderLock lock(folder);
    if (!lock.locked()) {
        report(path, "cannot lock the folder");
        return false;
    }
    removeLeftovers(folder, target);
    haveOld = lstat(path, &oldStat) == 0;

    // The file and its ".bak" already hold the text: a save would leave both
    // as they are (only new inodes), so nothing is written or synced.
    if (haveOld && holdsText(target, text) && holdsText(bakPath, text)) return true;

    // 1. The new text in a temporary file, on disk before anything is renamed.
    std::string newPath;
    int fd = -1;
    if (stepAllowed(AtomicSaveStep::OpenNew)) fd = createTemporary(target, newPath);
    if (fd < 0) {
        report(path, "cannot create the temporary file");
        return false;
    }
    // Replacing the file must not widen who may read it.
    struct stat modeStat;
    if (haveOld && stat(path, &modeStat) == 0 && S_ISREG(modeStat.st_mode))
        (void)fchmod(fd, modeStat.st_mode & 07777);

    auto abandonNew = [&](const char* what) {
        int err = errno;
        if (fd >= 0) close(fd);
        unlink(newPath.c_str());
        errno = err;
        report(path, what);
        return false;
    };
    // A text with a secret is for its owner only, whatever the old file allowed.
    if (access == SavedFileAccess::OwnerOnly && fchmod(fd, 0600) != 0)
        return abandonNew("cannot restrict the temporary file to its owner");
    if (!stepAllowed(AtomicSaveStep::WriteNew) || !writeAll(fd, text.data(), text.size()))
        return abandonNew("cannot write the temporary file");
    if (!stepAllowed(AtomicSaveStep::SyncNew) || fsync(fd) != 0)
        return abandonNew("cannot sync the temporary file");
    if (!stepAllowed(AtomicSaveStep::CloseNew)) return abandonNew("cannot close the temporary file");
    int rc = close(fd);
    fd = -1;
    if (rc != 0) return abandonNew("cannot close the temporary file");

    // 2. The old file is kept as path + ".bak"; path stays as it is.
    if (haveOld && !keepBackup(target, bakPath)) return abandonNew("cannot keep the old file as .bak");

    // 3. The new file takes the name in one step.
    if (!stepAllowed(AtomicSaveStep::Replace) || rename(newPath.c_str(), path) != 0)
        return abandonNew("cannot rename the temporary file into place");

    // 4. The renames reach the disk.
    if (!stepAllowed(AtomicSaveStep::SyncFolder) || !syncFolder(folder)) {
        report(path, "cannot sync the folder");
        return false;
    }
    return true;
}

}  // namespace velorin
