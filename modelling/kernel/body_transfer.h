// Bodies saved to and restored from the kernel's transfer form: through a named file, or through a pair
// of byte functions.
//
// The saved form of a list of bodies is a body set: a header line, then for each body the length of its
// kernel data and that data (the kernel's text form, or its binary form when a file transfer asks for
// binary), then the body's attribute records (attributes.h), each keyed by its sub-entity's index in the
// body's sub-shape order. A null item of the list travels as a null item.
//
// The file road appends what it restores to the caller's list; the stream road empties the list first.
// Restored bodies belong to the caller. Reading never trusts its bytes: a length or a count beyond what is
// left, or data the kernel cannot restore, answers 150 and leaves no body behind.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

#include "foundation/small_array.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// The transfer settings of the kernel session table: set to 1 before a file transfer, to 0 before a
// stream transfer.
constexpr const char* kTransferFileSetting = "transfer to file";
constexpr const char* kTransferStreamSetting = "transfer to stream";

// The byte functions of the stream road: the read function fills up to count bytes and answers how many
// it gave (0 at the end); the write function takes count bytes and answers how many it took.
using KernelStreamReadFunction = std::size_t (*)(void* context, char* buffer, std::size_t count);
using KernelStreamWriteFunction = std::size_t (*)(void* context, const char* buffer, std::size_t count);

// The stream the kernel's reader and writer work on, over a pair of byte functions (the one not used is
// null). Reading fills a buffer ahead of the kernel's reader, so a read function must give only the bytes
// of the transfer (body_records.cpp hands it one block read exactly).
class KernelStreamAdapter : public std::streambuf {
public:
    KernelStreamAdapter(KernelStreamReadFunction read, KernelStreamWriteFunction write, void* context);
    KernelStreamAdapter(const KernelStreamAdapter&) = delete;
    KernelStreamAdapter& operator=(const KernelStreamAdapter&) = delete;

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;

private:
    KernelStreamReadFunction read_;
    KernelStreamWriteFunction write_;
    void* context_;
    char buffer_[4096];
};

// Saves the bodies (a PtrArray of KernelBody*) to the named file, in text form when text is non-zero.
// 3 for a null name and 72 for a file that cannot be opened (both before the kernel is asked), 150 when the
// kernel fails, else 0.
int KernelSaveBodies(const char* name, int text, const PtrArray* bodies);
// Restores the bodies of the named file and appends them to out. 3, 72 or 150 (out unchanged), else 0.
int KernelRestoreBodies(const char* name, int text, PtrArray* out);
// Saves the bodies in text form through write. 0, or 150 when the kernel fails or write takes less.
int KernelSaveBodiesToStream(KernelStreamWriteFunction write, void* context, const PtrArray* bodies);
// Empties out and restores the bodies that read gives. 0, or 150 (out empty).
int KernelRestoreBodiesFromStream(KernelStreamReadFunction read, void* context, PtrArray* out);

// The body set in memory: appended to *out (text form when text is non-zero). 0 or 150.
int KernelBodiesToBytes(const PtrArray* bodies, int text, std::string* out);
// The bodies of a body set of size bytes, appended to out. 0, or 150 (out unchanged).
int KernelBodiesFromBytes(const char* bytes, std::size_t size, PtrArray* out);
// 1 when the bytes begin a body set in text form (the form every body record is written in), else 0.
int KernelBodySetIsText(const char* bytes, std::size_t size);

}  // namespace drafter
