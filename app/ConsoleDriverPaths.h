// The files a run names, compared before anything is opened for writing:
// an output (the audio output, the settings export, the multiplex file)
// that is also an input (the audio input, the settings file) or another
// output would destroy what the run reads or mix two outputs in one file.
// Files are compared by what they resolve to: device and inode where the
// file exists (hard links and symbolic links included), the canonical path
// where it does not yet.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace velorin {

struct FileIdentity {
    bool known = false;   // the name could be resolved at all
    bool exists = false;  // dev and inode are set
    bool device = false;  // a character device or /dev/null: never a clash
    dev_t dev = 0;
    ino_t inode = 0;
    std::string canonical;  // the resolved path where the file does not exist
};

// What the name refers to. "-" is the standard stream standardFd, which
// clashes only when it is a regular file (a redirection to a named file)
// other than /dev/null.
FileIdentity identifyFile(const char* name, int standardFd);
FileIdentity identifyOpenFile(int fd);

bool sameFileIdentity(const FileIdentity& a, const FileIdentity& b);

struct NamedFile {
    const char* what;  // as the message names it: "the input file", "-x"
    const char* name;  // null: not given
    bool output;       // opened for writing
    int standardFd;    // the stream "-" stands for
};

// Compares every output with every input and with every other output.
// The first clash is printed to err ("Error: ... name the same file ...")
// and false returned.
bool refuseFileClashes(const NamedFile* files, int count, FILE* err);

}  // namespace velorin
