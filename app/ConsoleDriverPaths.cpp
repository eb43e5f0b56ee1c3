#include "app/ConsoleDriverPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velorin {

namespace {

// /dev/null, whatever it is (some containers give a regular file): it
// holds nothing, so two names for it never lose anything.
bool isNullDevice(const struct stat& st)
{
    struct stat null;
    return stat("/dev/null", &null) == 0 && null.st_dev == st.st_dev && null.st_ino == st.st_ino;
}

FileIdentity fromStat(const struct stat& st)
{
    FileIdentity id;
    id.known = true;
    id.exists = true;
    id.device = S_ISCHR(st.st_mode) || isNullDevice(st);
    id.dev = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

// The path a name that does not exist will be created at: a dangling
// symbolic link is followed to its target (opening it for writing creates
// the target), the rest resolved as far as it exists.
std::string creationPath(const char* name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path(name);
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) resolved = fs::absolute(path, ec).lexically_normal();
    return resolved.string();
}

}  // namespace

FileIdentity identifyOpenFile(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return {};
    return fromStat(st);
}

FileIdentity identifyFile(const char* name, int standardFd)
{
    if (name == nullptr) return {};
    if (name[0] == '-' && name[1] == 0) {
        struct stat st;
        // Only a redirection to a named file can be the same as another
        // name; terminals, pipes and devices are not.
        if (fstat(standardFd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
        return fromStat(st);
    }
    struct stat st;
    if (stat(name, &st) == 0) return fromStat(st);
    FileIdentity id;
    id.canonical = creationPath(name);
    id.known = !id.canonical.empty();
    return id;
}

bool sameFileIdentity(const FileIdentity& a, const FileIdentity& b)
{
    if (!a.known || !b.known || a.device || b.device || a.exists != b.exists) return false;
    if (a.exists) return a.dev == b.dev && a.inode == b.inode;
    return a.canonical == b.canonical;
}

bool refuseFileClashes(const NamedFile* files, int count, FILE* err)
{
    std::vector<FileIdentity> ids;
    ids.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ids.push_back(identifyFile(files[i].name, files[i].standardFd));
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (!files[i].output && !files[j].output) continue;
            if (files[i].name == nullptr || files[j].name == nullptr) continue;
            if (!sameFileIdentity(ids[static_cast<size_t>(i)], ids[static_cast<size_t>(j)])) continue;
            // The output first: the one that would be written.
            const NamedFile& a = files[i].output ? files[i] : files[j];
            const NamedFile& b = files[i].output ? files[j] : files[i];
            if (b.output)
                fprintf(err,
                        "Error: %s (%s) and %s (%s) name the same file; two outputs cannot share one file. "
                        "Nothing was written.\n",
                        a.what, a.name, b.what, b.name);
            else
                fprintf(
                    err,
                    "Error: %s (%s) and %s (%s) name the same file; writing %s would destroy %s before it "
                    "is read. Nothing was written.\n",
                    a.what, a.name, b.what, b.name, a.what, b.what);
            return false;
        }
    }
    return true;
}

}  // namespace velorin
