// The whole-file reader (file_reader.h).
#include "app/menus/file_reader.h"

namespace drafter {

// Maps a whole file for reading by position and releases it again, resetting the record so that
// the reader can be reused.
FileReader::FileReader() {
    MappedFileCreate(&mapped);
}

FileReader::~FileReader() {
    FileReaderClose(this);
}

int FileReaderOpen(FileReader* reader, const char* name, int mode) {
    // A descriptor of 0 or above, or a view, means the reader is already open.
    if (!reader || !name || reader->mapped.file >= 0 || reader->mapped.view) return 0;
    reader->position = 0;
    return MappedFileOpen(&reader->mapped, name, mode, nullptr);
}

void FileReaderClose(FileReader* reader) {
    if (!reader) return;
    if (reader->mapped.view || reader->mapped.file >= 0) MappedFileClose(&reader->mapped);
    MappedFileCreate(&reader->mapped);
    reader->position = 0;
}

}  // namespace drafter
