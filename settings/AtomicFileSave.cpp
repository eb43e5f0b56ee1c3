#include "settings/AtomicFileSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorin {

namespace {

AtomicSaveHook saveHook = nullptr;
void* saveHookContext = nullptr;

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
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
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
    if (fd < 0)
        return false;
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

}  // namespace

void setAtomicSaveHook(AtomicSaveHook hook, void* context)
{
    saveHook = hook;
    saveHookContext = context;
}

bool saveFileAtomically(const char* path, std::string_view text)
{
    if (!path || !*path) {
        fprintf(stderr, "Saving failed: empty file name\n");
        return false;
    }
    const std::string target(path);
    const std::string newPath = target + ".NEW";
    const std::string bakPath = target + ".bak";

    struct stat oldStat;
    const bool haveOld = lstat(path, &oldStat) == 0;
    if (haveOld && S_ISDIR(oldStat.st_mode)) {
        errno = EISDIR;
        report(path, "the name is a folder");
        return false;
    }

    // 1. The new text under path + ".NEW", on disk before anything is renamed.
    if (!stepAllowed(AtomicSaveStep::OpenNew)) {
        report(path, "cannot create the .NEW file");
        return false;
    }
    if (unlink(newPath.c_str()) != 0 && errno != ENOENT) {
        report(path, "cannot remove an old .NEW file");
        return false;
    }
    int fd;
    do
        fd = open(newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        report(path, "cannot create the .NEW file");
        return false;
    }
    // Replacing the file must not widen who may read it.
    struct stat modeStat;
    if (haveOld && stat(path, &modeStat) == 0 && S_ISREG(modeStat.st_mode))
        (void)fchmod(fd, modeStat.st_mode & 07777);

    auto abandonNew = [&](const char* what) {
        int err = errno;
        if (fd >= 0)
            close(fd);
        unlink(newPath.c_str());
        errno = err;
        report(path, what);
        return false;
    };
    if (!stepAllowed(AtomicSaveStep::WriteNew) || !writeAll(fd, text.data(), text.size()))
        return abandonNew("cannot write the .NEW file");
    if (!stepAllowed(AtomicSaveStep::SyncNew) || fsync(fd) != 0)
        return abandonNew("cannot sync the .NEW file");
    if (!stepAllowed(AtomicSaveStep::CloseNew))
        return abandonNew("cannot close the .NEW file");
    int rc = close(fd);
    fd = -1;
    if (rc != 0)
        return abandonNew("cannot close the .NEW file");

    // 2. The old file becomes path + ".bak".
    bool movedAway = false;
    if (haveOld) {
        if (!stepAllowed(AtomicSaveStep::RemoveBackup)
            || (unlink(bakPath.c_str()) != 0 && errno != ENOENT))
            return abandonNew("cannot remove the old .bak file");
        if (!stepAllowed(AtomicSaveStep::MakeBackup) || link(path, bakPath.c_str()) != 0) {
            // No hard links here: rename, and undo it if the new file cannot follow.
            if (!stepAllowed(AtomicSaveStep::RenameBackup) || rename(path, bakPath.c_str()) != 0)
                return abandonNew("cannot keep the old file as .bak");
            movedAway = true;
        }
    }

    // 3. The new file takes the name.
    if (!stepAllowed(AtomicSaveStep::Replace) || rename(newPath.c_str(), path) != 0) {
        int err = errno;
        if (movedAway && rename(bakPath.c_str(), path) != 0)
            fprintf(stderr, "Saving %s failed; the previous file is kept as %s\n", path, bakPath.c_str());
        errno = err;
        return abandonNew("cannot rename the .NEW file into place");
    }

    // 4. The renames reach the disk.
    if (!stepAllowed(AtomicSaveStep::SyncFolder) || !syncFolder(folderOf(target))) {
        report(path, "cannot sync the folder");
        return false;
    }
    return true;
}

}  // namespace velorin
