// The built-in client files: 18 gzip-compressed files in one read-only
// block, the content types by suffix, and the checks and the opening of a
// file of the ".web" folder that overrides a built-in one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

struct StaticFileEntry {
    const char* storedName;  // with the ".gz" suffix
    uint32_t offset;         // into the data block
    uint32_t size;           // compressed bytes
};

constexpr int kStaticFileCount = 18;

// The table entry i (0..17) and the data block.
const StaticFileEntry& staticFileEntry(int i);
const unsigned char* staticFileData();

// The entry whose stored name is name + ".gz"; null when there is none.
const StaticFileEntry* findStaticFile(const char* name);

// The content type of a name by its suffix (compared without case, after at
// least one other character); null when no suffix of the table matches.
const char* contentTypeOf(const char* name);

// Whether a file name may be looked up at all: no ".." segment, no
// backslash, no leading "/", no empty name.
bool isSafeStaticName(const char* name);

// Opens name for reading below the folder descriptor without leaving it (no
// "..", no symbolic link out of it, no absolute path); only a regular file
// is opened. The descriptor, or -1.
int openBelowFolder(int folderFd, const char* name);

}  // namespace velorin
