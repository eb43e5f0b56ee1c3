#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/AtomicFileSave.h"
#include "settings/SettingsReader.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

constexpr AtomicSaveStep kAllSteps[] = {
    AtomicSaveStep::Lock,       AtomicSaveStep::OpenNew,  AtomicSaveStep::WriteNew,
    AtomicSaveStep::SyncNew,    AtomicSaveStep::CloseNew, AtomicSaveStep::MakeBackup,
    AtomicSaveStep::CopyBackup, AtomicSaveStep::Replace,  AtomicSaveStep::SyncFolder,
};

const char* const kOld = "[Old]\nk=old\n";
const char* const kNew = "[New]\nk=new\n";

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string contents(const std::string& path)
{
    return readFile(path);
}

void put(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// Temporary files of saves of path that are still there.
int temporaryFiles(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".NEW";
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) count += std::string(entry->d_name).rfind(prefix, 0) == 0;
        closedir(dir);
    }
    return count;
}

// The settings text readable under path: the file itself, or its ".bak" when
// the file is missing. Empty when neither reads as settings.
std::string readableSettings(const std::string& path)
{
    for (const std::string& p : {path, path + ".bak"}) {
        SettingsTree tree;
        if (exists(p) && readSettingsFileSimple(p.c_str(), tree)) return contents(p);
        if (exists(p)) return "";  // present but unreadable: not acceptable
    }
    return "";
}

// Hook state for one save.
struct Plan {
    AtomicSaveStep failAt;  // step whose system call is made to fail
    bool failLinkToo;       // also decline MakeBackup (forces the copy fallback)
    AtomicSaveStep crashAt;
    bool crash;
};

bool planHook(AtomicSaveStep step, void* context)
{
    const Plan* plan = static_cast<const Plan*>(context);
    if (plan->crash && step == plan->crashAt) _exit(0);
    if (plan->failLinkToo && step == AtomicSaveStep::MakeBackup) return false;
    return !(step == plan->failAt) || plan->crash;
}

class AtomicFileSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "atomic_save_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/Settings.vnx";
    }
    void TearDown() override
    {
        setAtomicSaveHook(nullptr, nullptr);
        std::string cmd = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string folder;
    std::string path;
};

}  // namespace

TEST_F(AtomicFileSave, SavesKeepOnePreviousVersion)
{
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kOld));
    EXPECT_EQ(contents(path), kOld);
    EXPECT_FALSE(exists(path + ".bak"));
    EXPECT_EQ(temporaryFiles(path), 0);

    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    EXPECT_EQ(contents(path), kNew);
    EXPECT_EQ(contents(path + ".bak"), kOld);
    EXPECT_EQ(temporaryFiles(path), 0);

    ASSERT_TRUE(saveFileAtomically(path.c_str(), ""));
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(contents(path + ".bak"), kNew);

    // A file name without a folder is saved in the working directory.
    const std::string local = "atomic_save_local.vnx";
    ASSERT_TRUE(saveFileAtomically(local.c_str(), kNew));
    EXPECT_EQ(contents(local), kNew);
    remove(local.c_str());
}

TEST_F(AtomicFileSave, LeftoverNewFileAndPermissions)
{
    put(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    put(path + ".NEW", "half written garbage");
    ASSERT_EQ(chmod((path + ".NEW").c_str(), 0666), 0);
    put(path + ".NEW.k1LLed", "left by a killed saver");
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    EXPECT_EQ(contents(path), kNew);
    EXPECT_EQ(temporaryFiles(path), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the new file is no more readable than the old
}

TEST_F(AtomicFileSave, EveryFailingStepReportsFailureAndKeepsThePreviousFile)
{
    for (AtomicSaveStep step : kAllSteps) {
        for (bool noLinks : {false, true}) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " noLinks " << noLinks);
            remove((path + ".bak").c_str());
            put(path, kOld);
            Plan plan{step, noLinks, step, false};
            setAtomicSaveHook(planHook, &plan);
            const bool ok = saveFileAtomically(path.c_str(), kNew);
            setAtomicSaveHook(nullptr, nullptr);
            // A failing link alone is absorbed by the copy fallback; the
            // fallback step runs only when the link failed.
            if (step == AtomicSaveStep::MakeBackup || (step == AtomicSaveStep::CopyBackup && !noLinks)) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(contents(path), kNew);
                EXPECT_EQ(contents(path + ".bak"), kOld);
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(temporaryFiles(path), 0);
            if (step == AtomicSaveStep::SyncFolder) {
                // Everything was renamed; only durability is in doubt.
                EXPECT_EQ(contents(path), kNew);
                EXPECT_EQ(contents(path + ".bak"), kOld);
            } else {
                EXPECT_EQ(contents(path), kOld);
            }
        }
    }
}

TEST_F(AtomicFileSave, ACrashLeavesTheOldFileBeforeTheReplaceAndTheNewAfterIt)
{
    for (AtomicSaveStep step : kAllSteps) {
        for (bool noLinks : {false, true}) {
            for (bool firstSave : {false, true}) {
                SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " noLinks " << noLinks
                                                << " firstSave " << firstSave);
                remove(path.c_str());
                remove((path + ".bak").c_str());
                remove((path + ".NEW").c_str());
                if (!firstSave) {
                    put(path + ".bak", "[Older]\nk=older\n");
                    put(path, kOld);
                }
                fflush(nullptr);
                pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    Plan plan{step, noLinks, step, true};
                    setAtomicSaveHook(planHook, &plan);
                    bool ok = saveFileAtomically(path.c_str(), kNew);
                    _exit(ok ? 1 : 2);  // finished without crashing
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status));
                // The backup steps run only over an old file, the copy
                // fallback only when the link is declined; a save that never
                // reaches the crash step completes.
                const bool reached = step == AtomicSaveStep::CopyBackup   ? !firstSave && noLinks
                                     : step == AtomicSaveStep::MakeBackup ? !firstSave
                                                                          : true;
                EXPECT_EQ(WEXITSTATUS(status), reached ? 0 : 1);
                // The new file has its name once the Replace step is done;
                // before it the old text stays readable (under its name or
                // as ".bak"), and a first save leaves no file.
                const bool replaced = !reached || step == AtomicSaveStep::SyncFolder;
                const std::string seen = readableSettings(path);
                if (replaced) {
                    EXPECT_EQ(contents(path), kNew);
                } else if (firstSave) {
                    EXPECT_FALSE(exists(path)) << seen;
                    EXPECT_EQ(seen, "");
                } else {
                    EXPECT_EQ(seen, kOld);
                }
                // The next save after a crash succeeds and cleans up.
                ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
                EXPECT_EQ(contents(path), kNew);
                EXPECT_EQ(temporaryFiles(path), 0);
            }
        }
    }
}

// The settings are saved on the autosave thread, whose stack is 64 KiB (as
// the program's small-stack threads are made): the copy that stands in for
// a hard link, on file systems without them, runs there too.
TEST_F(AtomicFileSave, TheBackupCopyRunsOnASmallStack)
{
    put(path, kOld);
    struct Job {
        std::string path;
        bool ok = false;
    } job{path};
    Plan plan{AtomicSaveStep::MakeBackup, true, AtomicSaveStep::MakeBackup, false};
    setAtomicSaveHook(planHook, &plan);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 65536), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* context) -> void* {
                      Job* j = static_cast<Job*>(context);
                      j->ok = saveFileAtomically(j->path.c_str(), kNew);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    setAtomicSaveHook(nullptr, nullptr);
    EXPECT_TRUE(job.ok);
    EXPECT_EQ(contents(path), kNew);
    EXPECT_EQ(contents(path + ".bak"), kOld);
}

TEST_F(AtomicFileSave, FullDiskIsAFailure)
{
    put(path, kOld);
    const std::string big(1 << 20, 'x');
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes beyond 64 KiB fail with EFBIG, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(saveFileAtomically(path.c_str(), "[Big]\nk=" + big + "\n") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a short write was reported as success";
    EXPECT_EQ(contents(path), kOld);
    EXPECT_EQ(temporaryFiles(path), 0);
}

namespace {

ino_t inodeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST_F(AtomicFileSave, ASaveThatChangesNothingLeavesBothFilesInPlace)
{
    // Larger than the comparison's read buffer, so that a difference in a
    // later chunk or in the last byte is seen.
    const std::string text = "[Big]\nk=" + std::string(200000, 'x') + "\n";
    std::string lastByte = text;
    lastByte.back() = 'y';
    struct Case {
        const char* name;
        std::string file;  // the file's bytes before the save
        std::string bak;   // the ".bak" bytes; "-" for no ".bak"
        bool fileIsLink;   // the file is a symbolic link to a file with those bytes
        bool unchanged;    // the save leaves both names on their old inodes
    };
    const Case cases[] = {
        {"file and .bak hold the text", text, text, false, true},
        {"no .bak", text, "-", false, false},
        {".bak older", text, kOld, false, false},
        {"file one byte short", text.substr(0, text.size() - 1), text, false, false},
        {"file one byte longer", text + "\n", text, false, false},
        {"file differs in its last byte", lastByte, text, false, false},
        {"file differs in its first chunk", "[Bog]" + text.substr(5), text, false, false},
        {"file is a link", text, text, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove(path.c_str());
        remove((path + ".bak").c_str());
        remove((path + ".target").c_str());
        if (c.fileIsLink) {
            put(path + ".target", c.file);
            ASSERT_EQ(symlink("Settings.vnx.target", path.c_str()), 0);
        } else {
            put(path, c.file);
        }
        if (c.bak != "-") put(path + ".bak", c.bak);
        const ino_t file = inodeOf(path);
        const ino_t bak = inodeOf(path + ".bak");
        ASSERT_TRUE(saveFileAtomically(path.c_str(), text));
        EXPECT_EQ(contents(path), text);
        EXPECT_EQ(temporaryFiles(path), 0);
        if (c.unchanged) {
            EXPECT_EQ(inodeOf(path), file);
            EXPECT_EQ(inodeOf(path + ".bak"), bak);
            EXPECT_EQ(contents(path + ".bak"), text);
        } else {
            // A full save: a new file, the old one kept as ".bak".
            EXPECT_NE(inodeOf(path), file);
            EXPECT_EQ(contents(path + ".bak"), c.file);
        }
    }

    // Saving the same text again and again: the second save makes the
    // ".bak", the third finds nothing to do; a different text saves again.
    remove(path.c_str());
    remove((path + ".bak").c_str());
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    const ino_t second = inodeOf(path);
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    EXPECT_EQ(inodeOf(path), second);
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kOld));
    EXPECT_EQ(contents(path), kOld);
    EXPECT_EQ(contents(path + ".bak"), kNew);
}

TEST_F(AtomicFileSave, UnusableNamesFail)
{
    // The name is a folder.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_FALSE(saveFileAtomically(path.c_str(), kNew));
    ASSERT_EQ(rmdir(path.c_str()), 0);

    // The backup name is a non-empty folder: the previous file stays.
    put(path, kOld);
    ASSERT_EQ(mkdir((path + ".bak").c_str(), 0755), 0);
    put(path + ".bak/x", "x");
    EXPECT_FALSE(saveFileAtomically(path.c_str(), kNew));
    EXPECT_EQ(contents(path), kOld);
    EXPECT_EQ(temporaryFiles(path), 0);

    // The folder does not exist.
    EXPECT_FALSE(saveFileAtomically((folder + "/missing/Settings.vnx").c_str(), kNew));
    EXPECT_FALSE(saveFileAtomically("", kNew));
    EXPECT_FALSE(saveFileAtomically(nullptr, kNew));
}

namespace {

// Runs from the environment variable name, else the short default.
int stressCount(const char* name, int fallback)
{
    const char* text = getenv(name);
    return text != nullptr && atoi(text) > 0 ? atoi(text) : fallback;
}

// Save number save of saver: a text whose length depends on both and whose
// last line repeats them, so that a mix of two versions or a cut-off file
// is recognised.
std::string stressVersion(int saver, int save)
{
    char head[64];
    snprintf(head, sizeof head, "[Stress]\nsaver=%d\nsave=%d\npad=", saver, save);
    char tail[64];
    snprintf(tail, sizeof tail, "\nend=%d.%d\n", saver, save);
    return head + std::string(16384 + (save * 7919 + saver * 104729) % 16384, 'a' + (save + saver) % 26) +
           tail;
}

// True when text is one whole version written by stressVersion.
bool completeVersion(const std::string& text)
{
    int saver = -1;
    int save = -1;
    return sscanf(text.c_str(), "[Stress]\nsaver=%d\nsave=%d\n", &saver, &save) == 2 && saver >= 0 &&
           save >= 0 && text == stressVersion(saver, save);
}

// Saves count versions in a loop; exits 0 when every save succeeded.
[[noreturn]] void saveLoop(const std::string& path, int saver, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i) failed += !saveFileAtomically(path.c_str(), stressVersion(saver, i));
    _exit(failed == 0 ? 0 : 3);
}

pid_t startSaver(const std::string& path, int saver, int count)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) saveLoop(path, saver, count);
    return child;
}

}  // namespace

// Two processes save one file while a third reads it: every read finds a
// whole version, the file is never missing and no save fails. The scripts
// run this longer with VELORIN_SAVE_STRESS_SAVES.
TEST_F(AtomicFileSave, ConcurrentSaversAndAReaderSeeWholeVersions)
{
    const int saves = stressCount("VELORIN_SAVE_STRESS_SAVES", 100);
    ASSERT_TRUE(saveFileAtomically(path.c_str(), stressVersion(9, 0)));
    for (int s = 0; s < 2; ++s) ASSERT_GT(startSaver(path, s, saves), 0);
    long reads = 0;
    long missing = 0;
    long torn = 0;
    int running = 2;
    int failedSavers = 0;
    while (running > 0) {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            ++missing;
        } else {
            std::stringstream text;
            text << f.rdbuf();
            ++reads;
            torn += !completeVersion(text.str());
        }
        int status = 0;
        pid_t done;
        while ((done = waitpid(-1, &status, WNOHANG)) > 0) {
            --running;
            failedSavers += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    std::printf("2 savers x %d saves, %ld reads, %ld missing, %ld torn\n", saves, reads, missing, torn);
    EXPECT_EQ(failedSavers, 0);
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(completeVersion(contents(path)));
    EXPECT_TRUE(completeVersion(contents(path + ".bak")));
    EXPECT_EQ(temporaryFiles(path), 0);
}

// A saver killed at any moment, while another one goes on saving, leaves one
// whole version under the path; the next save removes what it left behind.
// VELORIN_SAVE_STRESS_KILLS runs more.
TEST_F(AtomicFileSave, SaversKilledAtRandomMomentsLeaveAWholeVersion)
{
    const int kills = stressCount("VELORIN_SAVE_STRESS_KILLS", 20);
    ASSERT_TRUE(saveFileAtomically(path.c_str(), stressVersion(9, 0)));
    const pid_t steady = startSaver(path, 8, 1 << 30);
    ASSERT_GT(steady, 0);
    unsigned seed = 12345;
    int broken = 0;
    for (int k = 0; k < kills; ++k) {
        const pid_t child = startSaver(path, k % 8, 1 << 30);
        ASSERT_GT(child, 0);
        usleep(1000 + rand_r(&seed) % 20000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        broken += !completeVersion(contents(path));
    }
    kill(steady, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(steady, &status, 0), steady);
    std::printf("%d kills, %d left no whole version\n", kills, broken);
    EXPECT_EQ(broken, 0) << "of " << kills << " kills";
    EXPECT_TRUE(completeVersion(contents(path)));
    ASSERT_TRUE(saveFileAtomically(path.c_str(), stressVersion(9, 1)));
    EXPECT_EQ(temporaryFiles(path), 0);
}

}  // namespace velorin
