#include "app/FftPlanStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/FftWisdom.h"

namespace velorin {

namespace {

constexpr const char* kWisdomFileName = "fft-wisdom";

// Every missing folder of path, each made with mode 0700.
bool makeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of a wisdom file exists (or is made) and this user may write
// in it. A shared temporary folder is taken only when it is a real folder of
// this user's that nobody else may enter, so no other user can plant plans.
bool writableFolder(const std::string& file, bool mustBeOwnPrivate)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string folder = file.substr(0, slash);
    if (!makeFolders(folder)) return false;
    if (mustBeOwnPrivate) {
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & 0077) != 0)
            return false;
    }
    // Write permission as the file system sees it (a read-only mount or a
    // folder of another user fails here even where access() would pass).
    const std::string probe = folder + "/.probe." + std::to_string(getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    unlink(probe.c_str());
    return true;
}

std::string processorName()
{
    unsigned regs[12] = {};
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return "unknown";
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2],
                    &regs[4 * leaf + 3]);
    char name[49] = {};
    std::memcpy(name, regs, 48);
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

std::string FftPlanStore::wisdomPath()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    if (cache != nullptr && cache[0] == '/') {
        folder = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::string();
        folder = std::string(home) + "/.cache";
    }
    return folder + "/velorin/" + kWisdomFileName;
}

std::string FftPlanStore::fallbackWisdomPath()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    return base + "/velorin-" + std::to_string(getuid()) + "/" + kWisdomFileName;
}

std::string FftPlanStore::machineLine()
{
    return "velorin fft wisdom 1; " + fkPlannerVersion() + "; " + processorName() + "\n";
}

void FftPlanStore::open(FILE* out)
{
    const std::string preferred = wisdomPath();
    path_ = preferred;
    // Without a cache folder plans stay estimated. Plans that could not be
    // kept would be measured again by every run: a cache folder the program
    // may not write gives way to a private folder in the temporary folder,
    // and where neither can be written the run says so once and keeps the
    // estimated plans.
    if (path_.empty()) return;
    if (!writableFolder(path_, false)) {
        const std::string fallback = fallbackWisdomPath();
        if (!writableFolder(fallback, true)) {
            fprintf(out, "The FFT plans cannot be kept in %s or %s: this run uses estimated plans.\n",
                    preferred.c_str(), fallback.c_str());
            path_.clear();
            return;
        }
        path_ = fallback;
    }
    openPath(out);
}

void FftPlanStore::openAt(const std::string& path, FILE* out)
{
    path_ = path;
    openPath(out);
}

void FftPlanStore::openPath(FILE* out)
{
    active_ = true;
    start_ = std::chrono::steady_clock::now();
    std::ifstream in(path_, std::ios::binary);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const std::string head = machineLine();
        imported_ = all.compare(0, head.size(), head) == 0 && fkImportWisdom(all.substr(head.size()));
    }
    fkUseMeasuredPlans(true);
    if (!imported_)
        fprintf(out,
                "Measuring the FFT plans of this machine (about 10 to 30 s, once; they are kept in %s)...\n",
                path_.c_str());
}

bool FftPlanStore::close(FILE* out)
{
    // Stored wisdom that covered every plan stays as it is; a missing,
    // corrupt or foreign file is written anew.
    if (!active_ || (imported_ && fkPlansMeasured() == 0)) return true;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    fprintf(out, "FFT plans measured in %.1f s.\n", seconds);
    const std::string wisdom = fkExportWisdom();
    const size_t slash = path_.rfind('/');
    if (wisdom.empty() || slash == std::string::npos || !makeFolders(path_.substr(0, slash))) return false;
    // A new file under a temporary name, then renamed over the old one:
    // a reader never sees half a file.
    const std::string temporary = path_ + ".new." + std::to_string(getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::string text = machineLine() + wisdom;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path_.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace velorin
