#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
    AtomicSaveStep::OpenNew,
    AtomicSaveStep::WriteNew,
    AtomicSaveStep::SyncNew,
    AtomicSaveStep::CloseNew,
    AtomicSaveStep::RemoveBackup,
    AtomicSaveStep::MakeBackup,
    AtomicSaveStep::RenameBackup,
    AtomicSaveStep::Replace,
    AtomicSaveStep::SyncFolder,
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

// The settings text readable under path: the file itself, or its ".bak" when
// the file is missing. Empty when neither reads as settings.
std::string readableSettings(const std::string& path)
{
    for (const std::string& p : { path, path + ".bak" }) {
        SettingsTree tree;
        if (exists(p) && readSettingsFileSimple(p.c_str(), tree))
            return contents(p);
        if (exists(p))
            return "";  // present but unreadable: not acceptable
    }
    return "";
}

// Hook state for one save.
struct Plan {
    AtomicSaveStep failAt;  // step whose system call is made to fail
    bool failLinkToo;       // also decline MakeBackup (forces the rename fallback)
    AtomicSaveStep crashAt;
    bool crash;
};

bool planHook(AtomicSaveStep step, void* context)
{
    const Plan* plan = static_cast<const Plan*>(context);
    if (plan->crash && step == plan->crashAt)
        _exit(0);
    if (plan->failLinkToo && step == AtomicSaveStep::MakeBackup)
        return false;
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
    EXPECT_FALSE(exists(path + ".NEW"));

    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    EXPECT_EQ(contents(path), kNew);
    EXPECT_EQ(contents(path + ".bak"), kOld);
    EXPECT_FALSE(exists(path + ".NEW"));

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
    ASSERT_TRUE(saveFileAtomically(path.c_str(), kNew));
    EXPECT_EQ(contents(path), kNew);
    EXPECT_FALSE(exists(path + ".NEW"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the new file is no more readable than the old
}

TEST_F(AtomicFileSave, EveryFailingStepReportsFailureAndKeepsThePreviousFile)
{
    for (AtomicSaveStep step : kAllSteps) {
        for (bool noLinks : { false, true }) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " noLinks " << noLinks);
            remove((path + ".bak").c_str());
            put(path, kOld);
            Plan plan { step, noLinks, step, false };
            setAtomicSaveHook(planHook, &plan);
            const bool ok = saveFileAtomically(path.c_str(), kNew);
            setAtomicSaveHook(nullptr, nullptr);
            // A failing link alone is absorbed by the rename fallback; the
            // fallback step runs only when the link failed.
            if (step == AtomicSaveStep::MakeBackup || (step == AtomicSaveStep::RenameBackup && !noLinks)) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(contents(path), kNew);
                EXPECT_EQ(contents(path + ".bak"), kOld);
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_FALSE(exists(path + ".NEW"));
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
        for (bool noLinks : { false, true }) {
            for (bool firstSave : { false, true }) {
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
                    Plan plan { step, noLinks, step, true };
                    setAtomicSaveHook(planHook, &plan);
                    bool ok = saveFileAtomically(path.c_str(), kNew);
                    _exit(ok ? 1 : 2);  // finished without crashing
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status));
                // The backup steps run only over an old file, the rename
                // fallback only when the link is declined; a save that never
                // reaches the crash step completes.
                const bool backupStep = step == AtomicSaveStep::RemoveBackup || step == AtomicSaveStep::MakeBackup;
                const bool reached = firstSave ? !backupStep && step != AtomicSaveStep::RenameBackup
                                               : step != AtomicSaveStep::RenameBackup || noLinks;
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
                EXPECT_FALSE(exists(path + ".NEW"));
            }
        }
    }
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
        struct rlimit limit = { 65536, 65536 };
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(saveFileAtomically(path.c_str(), "[Big]\nk=" + big + "\n") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a short write was reported as success";
    EXPECT_EQ(contents(path), kOld);
    EXPECT_FALSE(exists(path + ".NEW"));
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
    EXPECT_FALSE(exists(path + ".NEW"));

    // The folder does not exist.
    EXPECT_FALSE(saveFileAtomically((folder + "/missing/Settings.vnx").c_str(), kNew));
    EXPECT_FALSE(saveFileAtomically("", kNew));
    EXPECT_FALSE(saveFileAtomically(nullptr, kNew));
}

}  // namespace velorin
