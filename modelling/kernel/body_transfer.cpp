// Bodies to and from the kernel's transfer form (body_transfer.h).
#include "modelling/kernel/body_transfer.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopExp.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_TShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "modelling/kernel/attributes.h"
#include "modelling/kernel/kernel_binary_check.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/kernel_text_check.h"

namespace drafter {
namespace kd = kernel_detail;

namespace {

// The first line of a body set: its name, its format version, its form (T text, B binary) and the number
// of items. Written in every drawing file: never change.
constexpr const char* kBodySetName = "DRAFTER-BODIES";
constexpr int kBodySetVersion = 1;

// A read-only stream over bytes in memory (the kernel's readers read from it; nothing is copied).
class MemoryReadBuffer : public std::streambuf {
public:
    MemoryReadBuffer(const char* bytes, std::size_t size) {
        char* begin = const_cast<char*>(bytes);
        setg(begin, begin, begin + size);
    }

protected:
    // The binary reader asks for positions and goes back to them.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
        const off_type at = base + off;
        if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + at, egptr());
        return pos_type(at);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Clears the checked mark of every sub-shape: the kernel writes it, and a restored shape has it cleared,
// so a body written, restored and written again gives the same bytes.
void ForgetChecked(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return;
    shape.TShape()->Checked(Standard_False);
    for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next()) ForgetChecked(it.Value());
}

// One body's kernel data to its shape: null when the kernel cannot read it.
TopoDS_Shape ShapeFromBytes(const char* bytes, std::size_t size, bool text) {
    TopoDS_Shape shape;
    MemoryReadBuffer buffer(bytes, size);
    std::istream in(&buffer);
    // A read that fails (damaged or cut-short data) ends the restore: without this the kernel's reader
    // goes on reading from the failed stream, and some of its loops never end.
    in.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    // Data from outside is checked before the kernel's reader sees it (the text reader uses a nested curve
    // or surface it could not make and reads words into fixed buffers; the binary reader uses indices and
    // counts unchecked); what was read is checked for null geometry and mesh indices out of range before
    // anything uses it.
    bool refused = false;
    const KernelStatus status = KernelTrap("restore body", [&](KernelStatus*) {
        if (text) {
            if (!KernelTextReadable(bytes, size)) {
                refused = true;
                return;
            }
            BRep_Builder builder;
            BRepTools::Read(shape, in, builder);
        } else {
            // The binary reader uses every index and count as it stands: the walk sees them first.
            if (!KernelBinaryReadable(bytes, size)) {
                refused = true;
                return;
            }
            BinTools::Read(shape, in);
        }
        refused = !KernelShapeSound(shape);
    });
    if (status.code != kKernelOk || refused) {
        KernelStatusOk(status, nullptr);
        shape.Nullify();
    }
    return shape;
}

void PutLine(std::string* out, long long value) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n", value);
    out->append(line, static_cast<std::size_t>(n));
}

// One body: its kernel data's length and data, then its attribute records, sorted by sub-entity so that
// the same body always gives the same bytes.
bool BodyToBytes(KernelBody* body, bool text, std::string* out) {
    std::string data;
    const KernelStatus status = KernelTrap("save body", [&](KernelStatus*) {
        ForgetChecked(body->shape);
        std::ostringstream stream;
        if (text)
            BRepTools::Write(body->shape, stream, Standard_False, Standard_False, TopTools_FormatVersion_CURRENT);
        else
            BinTools::Write(body->shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_CURRENT);
        data = std::move(stream).str();
    });
    if (!KernelStatusOk(status, nullptr)) return false;
    PutLine(out, static_cast<long long>(data.size()));
    out->append(data);
    out->push_back('\n');
    std::vector<std::pair<int, const ProgramAttributeBase*>> records;
    if (!body->attributes.IsEmpty()) {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(body->shape, map);
        for (KernelAttributeTable::Iterator it(body->attributes); it.More(); it.Next()) {
            const int index = map.FindIndex(it.Key());
            if (index < 1) continue;  // a sub-shape the body no longer has
            for (auto* a = static_cast<const ProgramAttributeBase*>(it.Value()); a; a = a->Next())
                records.emplace_back(index, a);
        }
        std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->Identity(0) < b.second->Identity(0);
        });
    }
    PutLine(out, static_cast<long long>(records.size()));
    for (const auto& [index, attribute] : records) AttributeRecordWrite(attribute, index, out);
    return true;
}

// A decimal number on its own line at *at (within end): the line is consumed.
bool GetLine(const char** at, const char* end, long long* value) {
    const char* p = *at;
    const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!stop || stop == p || stop - p > 20) return false;
    char digits[24] = {};
    std::memcpy(digits, p, static_cast<std::size_t>(stop - p));
    char* parsed = nullptr;
    *value = std::strtoll(digits, &parsed, 10);
    if (*parsed != '\0') return false;
    *at = stop + 1;
    return true;
}

void DeleteAll(std::vector<KernelBody*>& bodies) {
    for (KernelBody* body : bodies)
        if (body) kd::BodyDelete(body);
    bodies.clear();
}

// One body at *at: its kernel data and its attributes. *out null for a null item. False when the bytes do
// not hold a body.
bool BodyFromBytes(const char** at, const char* end, bool text, KernelBody** out) {
    *out = nullptr;
    long long length = 0;
    if (!GetLine(at, end, &length)) return false;
    if (length == -1) return true;
    if (length < 0 || length >= end - *at) return false;
    const char* data = *at;
    *at += length;
    if (**at != '\n') return false;
    ++*at;
    TopoDS_Shape shape = ShapeFromBytes(data, static_cast<std::size_t>(length), text);
    if (shape.IsNull()) return false;
    // A body with a transform of its own has it merged into its geometry.
    if (!shape.Location().IsIdentity()) {
        const gp_Trsf trsf = shape.Location().Transformation();
        const KernelStatus status = KernelTrap("merge transform", [&](KernelStatus*) {
            // The transform is applied to the shape without its location: applied to the placed shape it
            // would move the body by its location twice.
            BRepBuilderAPI_Transform merge(shape.Located(TopLoc_Location()), trsf, Standard_True);
            shape = merge.Shape();
        });
        KernelStatusOk(status, nullptr);
    }
    long long count = 0;
    if (!GetLine(at, end, &count) || count < 0 || count > end - *at) return false;
    KernelBody* body = kd::BodyNew(shape);
    if (count > 0) {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shape, map);
        for (long long i = 0; i < count; ++i) {
            ProgramAttributeBase* attribute = nullptr;
            int index = 0;
            if (AttributeRecordRead(at, end, &attribute, &index) != kModelOk || index > map.Extent()) {
                delete attribute;
                kd::BodyDelete(body);
                return false;
            }
            const TopoDS_Shape& key = map.FindKey(index);
            if (Standard_Address* there = body->attributes.ChangeSeek(key))
                *there = KernelAttributeChainMerge(static_cast<ProgramAttributeBase*>(*there), attribute);
            else
                body->attributes.Bind(key, attribute);
        }
    }
    *out = body;
    return true;
}

}  // namespace

// ---- The stream adapter ---------------------------------------------------------------------------------

KernelStreamAdapter::KernelStreamAdapter(KernelStreamReadFunction read, KernelStreamWriteFunction write,
                                         void* context)
    : read_(read), write_(write), context_(context) {
    setg(buffer_, buffer_, buffer_);
}

KernelStreamAdapter::int_type KernelStreamAdapter::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!read_) return traits_type::eof();
    const std::size_t n = read_(context_, buffer_, sizeof buffer_);
    if (n == 0 || n > sizeof buffer_) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
}

std::streamsize KernelStreamAdapter::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (gptr() == egptr() && underflow() == traits_type::eof()) break;
        const std::streamsize k = std::min<std::streamsize>(n - done, egptr() - gptr());
        std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
        gbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

KernelStreamAdapter::int_type KernelStreamAdapter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize KernelStreamAdapter::xsputn(const char* s, std::streamsize n) {
    if (!write_ || n <= 0) return 0;
    return static_cast<std::streamsize>(write_(context_, s, static_cast<std::size_t>(n)));
}

// ---- Body sets in memory --------------------------------------------------------------------------------

int KernelBodiesToBytes(const PtrArray* bodies, int text, std::string* out) {
    const int n = PtrArrayCount(bodies);
    char header[64];
    const int k = std::snprintf(header, sizeof header, "%s %d %c %d\n", kBodySetName, kBodySetVersion,
                                text ? 'T' : 'B', n);
    out->append(header, static_cast<std::size_t>(k));
    for (int i = 0; i < n; ++i) {
        auto* body = static_cast<KernelBody*>(bodies->items[i]);
        if (!body) {
            PutLine(out, -1);
            continue;
        }
        if (!BodyToBytes(body, text != 0, out)) return kModelFailed;
    }
    return kModelOk;
}

int KernelBodySetIsText(const char* bytes, std::size_t size) {
    char prefix[40];
    const int length = std::snprintf(prefix, sizeof prefix, "%s %d T ", kBodySetName, kBodySetVersion);
    if (length <= 0 || size < static_cast<std::size_t>(length)) return 0;
    return std::memcmp(bytes, prefix, static_cast<std::size_t>(length)) == 0 ? 1 : 0;
}

int KernelBodiesFromBytes(const char* bytes, std::size_t size, PtrArray* out) {
    const char* at = bytes;
    const char* end = bytes + size;
    const char* stop = static_cast<const char*>(std::memchr(at, '\n', size));
    if (!stop || stop - at > 60) return kModelFailed;
    char header[64] = {};
    std::memcpy(header, at, static_cast<std::size_t>(stop - at));
    char name[32] = {};
    int version = 0, count = -1;
    char form = 0;
    if (std::sscanf(header, "%31s %d %c %d", name, &version, &form, &count) != 4 ||
        std::strcmp(name, kBodySetName) != 0 || version != kBodySetVersion || (form != 'T' && form != 'B') ||
        count < 0 || count > end - stop)
        return kModelFailed;
    at = stop + 1;
    std::vector<KernelBody*> bodies;
    for (int i = 0; i < count; ++i) {
        KernelBody* body = nullptr;
        if (!BodyFromBytes(&at, end, form == 'T', &body)) {
            DeleteAll(bodies);
            return kModelFailed;
        }
        bodies.push_back(body);
    }
    for (KernelBody* body : bodies) PtrArrayPush(out, body);
    return kModelOk;
}

// ---- Files ----------------------------------------------------------------------------------------------

int KernelSaveBodies(const char* name, int text, const PtrArray* bodies) {
    if (!name) return kModelNotApplicable;
    std::FILE* file = std::fopen(name, text ? "w" : "wb");
    if (!file) return kModelTransferFileFailed;
    KernelSettingSet(kTransferFileSetting, 1);
    std::string bytes;
    int status = KernelBodiesToBytes(bodies, text, &bytes);
    if (status == kModelOk && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        status = kModelFailed;
    if (std::fclose(file) != 0) status = kModelFailed;
    return status;
}

int KernelRestoreBodies(const char* name, int text, PtrArray* out) {
    if (!name) return kModelNotApplicable;
    std::FILE* file = std::fopen(name, text ? "r" : "rb");
    if (!file) return kModelTransferFileFailed;
    KernelSettingSet(kTransferFileSetting, 1);
    std::string bytes;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return kModelFailed;
    return KernelBodiesFromBytes(bytes.data(), bytes.size(), out);
}

// ---- Byte functions -------------------------------------------------------------------------------------

int KernelSaveBodiesToStream(KernelStreamWriteFunction write, void* context, const PtrArray* bodies) {
    KernelSettingSet(kTransferStreamSetting, 0);
    std::string bytes;
    if (KernelBodiesToBytes(bodies, 1, &bytes) != kModelOk) return kModelFailed;
    KernelStreamAdapter adapter(nullptr, write, context);
    std::ostream stream(&adapter);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return stream.good() ? kModelOk : kModelFailed;
}

int KernelRestoreBodiesFromStream(KernelStreamReadFunction read, void* context, PtrArray* out) {
    PtrArrayReset(out, -1);
    KernelSettingSet(kTransferStreamSetting, 0);
    KernelStreamAdapter adapter(read, nullptr, context);
    std::string bytes;
    char block[4096];
    for (std::streamsize n; (n = adapter.sgetn(block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    return KernelBodiesFromBytes(bytes.data(), bytes.size(), out);
}

}  // namespace drafter
