// The file reader of the menu archive loader and other whole-file readers: a file mapped whole into memory
// and read as bytes from a position.
//
//     FileReader reader;
//     if (FileReaderOpen(&reader, path, kMappedFileRead)) { ... reader.Data(), reader.Size() ... }
//     FileReaderClose(&reader);   // also done by the destructor
#pragma once

#include <cstddef>

#include "platform/mapped_file.h"

namespace drafter {

class FileReader {
public:
    FileReader();
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    const unsigned char* Data() const { return mapped.view; }
    std::size_t Size() const { return mapped.fileSize; }

    MappedFile mapped;         // the file, its mapping and the mapped block
    std::size_t position = 0;  // the read position
};

// Opens name in mode (kMappedFile...) and maps it whole: 1, or 0 with nothing open (also for an empty file
// and for a reader already open).
int FileReaderOpen(FileReader* reader, const char* name, int mode);
// Releases the mapped block and closes the file, once each; afterwards position, size, block and file are
// all cleared. A closed reader is left as it is.
void FileReaderClose(FileReader* reader);

}  // namespace drafter
