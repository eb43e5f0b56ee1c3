// Replacing a file so that a failure or a crash never loses both versions.
#pragma once

#include <string_view>

namespace velorin {

// Writes text to path + ".NEW" (flushed and synced to disk), keeps the old
// file as path + ".bak" and moves the new file into place, then syncs the
// folder. Returns true only when every step succeeded; on failure prints the
// reason to standard error, removes the ".NEW" file and leaves the previous
// file under path. The ".bak" copy is made by a hard link where the file
// system allows it, so path names a complete file (old or new) at every
// moment; otherwise the old file is renamed to ".bak" and, if the new file
// cannot then be moved into place, renamed back.
bool saveFileAtomically(const char* path, std::string_view text);

// The steps of a save, in order, as seen by the test hook.
enum class AtomicSaveStep {
    OpenNew,       // create path + ".NEW"
    WriteNew,      // write the text
    SyncNew,       // fsync the new file
    CloseNew,      // close it
    RemoveBackup,  // remove an old path + ".bak"
    MakeBackup,    // hard-link path to path + ".bak"
    RenameBackup,  // only when the link failed: rename path to path + ".bak"
    Replace,       // rename path + ".NEW" to path
    SyncFolder,    // fsync the folder
};

// Test hook, called before each step; returning false makes that step fail
// as if its system call had failed. Null (the default) runs every step.
// Not synchronised: set it only while no save runs.
using AtomicSaveHook = bool (*)(AtomicSaveStep step, void* context);
void setAtomicSaveHook(AtomicSaveHook hook, void* context);

}  // namespace velorin
