// Replacing a file so that a failure, a crash or a second saver never leaves
// the path without a complete file.
#pragma once

#include <cstdint>

#include <string_view>

namespace velorin {

// Writes text to a temporary file of its own in the path's folder (named
// path + ".NEW." and six random characters; flushed and synced to disk),
// keeps the old file as path + ".bak" and renames the new file over path,
// then syncs the folder. Every step that touches path or ".bak" is a rename
// onto the name, so both name a complete file (old or new) at every moment,
// also while other processes save the same path or read it.
//
// Saves into one folder are serialised by an advisory lock (flock) on the
// folder's lock file kSaveLockName, held for the whole save and waited for
// at most kSaveLockWaitMs; under the lock, temporary files that a killed
// saver left behind are removed.
//
// A save that would leave the files as they are (path and its ".bak" both
// regular files that already hold exactly the text) writes and syncs
// nothing and returns true: the final save of a run whose settings did not
// change is then a read of the two files instead of two syncs.
//
// Returns true only when every step succeeded; on failure prints the reason
// to standard error, removes its temporary files and leaves the previous
// file under path. The ".bak" copy is a hard link where the file system
// allows it, else a copy of the old file.
// Who may read the saved file: as the file it replaces (a new file: 0666
// less the umask), or its owner only (for texts that hold a secret; a file
// that is replaced is narrowed, never widened).
enum class SavedFileAccess : uint8_t { AsBefore, OwnerOnly };
bool saveFileAtomically(const char* path, std::string_view text,
                        SavedFileAccess access = SavedFileAccess::AsBefore);

// Lock file that saves into a folder take turns on.
constexpr const char* kSaveLockName = ".velorin-save.lock";
constexpr int kSaveLockWaitMs = 10000;

// The steps of a save, in order, as seen by the test hook.
enum class AtomicSaveStep {
    Lock,        // lock the folder's lock file
    OpenNew,     // create the temporary file
    WriteNew,    // write the text
    SyncNew,     // fsync the new file
    CloseNew,    // close it
    MakeBackup,  // hard-link path to a temporary name, renamed to path + ".bak"
    CopyBackup,  // only when the link failed: copy path to path + ".bak" instead
    Replace,     // rename the temporary file to path
    SyncFolder,  // fsync the folder
};

// Test hook, called before each step; returning false makes that step fail
// as if its system call had failed. Null (the default) runs every step.
// Not synchronised: set it only while no save runs.
using AtomicSaveHook = bool (*)(AtomicSaveStep step, void* context);
void setAtomicSaveHook(AtomicSaveHook hook, void* context);

}  // namespace velorin
