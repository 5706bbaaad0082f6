// A memory file over a mapped file: the file is opened, mapped and its whole contents become the memory
// file's buffer, so readers walk it as bytes in memory (menu archives are read this way).
//
//     MappedFile file;
//     MappedFileCreate(&file);
//     int error = 0;
//     if (MappedFileOpen(&file, path, kMappedFileRead, &error)) { ... file.view, file.fileSize ... }
//     MappedFileClose(&file);
//
// Every failure (open refused, empty file, mapping failed) leaves nothing open and answers 0.
#pragma once

#include <cstddef>

namespace drafter {

// Open modes (the low two bits): read, write, read and write. Mode 3 maps read-only like read.
constexpr int kMappedFileRead = 0;
constexpr int kMappedFileWrite = 1;
constexpr int kMappedFileReadWrite = 2;
constexpr int kMappedFileModeMask = 3;
// The memory file's grow step.
constexpr std::size_t kMappedFileGrowStep = 1024;

struct MappedFile {
    std::size_t growStep = 0;
    int file = -1;                        // the open file's descriptor, -1 when none
    int mapping = 0;                      // 1 while a mapping exists
    int writable = 0;                     // the mapping's protection allows writing
    const unsigned char* view = nullptr;  // the mapped view: the memory file's buffer
    std::size_t bufferSize = 0;
    std::size_t fileSize = 0;
};

// The memory file with grow step 1024, no file and no mapping.
void MappedFileCreate(MappedFile* record);
// Opens name in mode and maps all of it read-only into view: 1. 0 (with the system's error in *error when
// given; 0 for an empty file) when the open, the size, the mapping or the view fails; nothing stays open.
int MappedFileOpen(MappedFile* record, const char* name, int mode, int* error);
// Unmaps the view and closes the file; the record is empty again.
void MappedFileClose(MappedFile* record);

}  // namespace drafter
