/*
 * Holds the data of a multiline style (texts, a flag word, fill colour, two angles and a list of
 * elements), loads it from a filer, and keeps one global pointer to a held style. Setters call
 * DbObjectNotifyWriter before they change a field, and the public getters assert that the object
 * is open. Adding or changing an element places it by falling offset through InsertPosition, while
 * ReadBinary appends elements in the order they were filed. The pointer array stores bare
 * addresses, so the style itself must destroy each element before dropping its slot. Positions are
 * plain indexes and shift when elements are added, moved or removed.
 */
#include "database/mline_style_impl.h"

#include <cstring>
#include <new>

#include "database/filer.h"
#include "database/object_model.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace mline_style_detail {

// Copies text into a field of size bytes, cut to size - 1 characters; null is the empty text.
void CopyField(char* field, int size, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    // One byte is reserved for the zero: with size 4, "abcdef" is stored as "abc". The size must
    // be at least 1.
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The memory comes from MemAllocObject and the element is constructed in place, so it has to be
// released by DeleteElement and not by a plain delete. Returns null when there is no memory.
MlineStyleElement* NewElement(double offset, std::int32_t colour, std::int32_t linetype) {
    void* place = MemAllocObject(sizeof(MlineStyleElement));
    if (!place) return nullptr;
    return new (place) MlineStyleElement(offset, colour, linetype);
}

void DeleteElement(MlineStyleElement* element) {
    if (!element) return;
    // Placement new needs the destructor called by hand before the memory goes back to the
    // allocator it came from.
    element->~MlineStyleElement();
    MemFreeObject(element);
}

ApiObject* g_heldStyle = nullptr;

}  // namespace mline_style_detail

MlineStyleImpl::MlineStyleImpl(ApiObject* publicObject) : DbObjectImpl(publicObject) {}

MlineStyleImpl::~MlineStyleImpl() {
    // DeleteElements sends no change notification, which is why it can be used here as well as
    // from Reset.
    DeleteElements();
}

ClassDescriptor* MlineStyleImpl::ClassDesc() const {
    return MlineStyleImplClassDesc();
}

void MlineStyleImpl::DeleteElements() {
    PtrArrayTrim(&elements_);
    // The elements go first, because resetting the array forgets the only addresses by which they
    // can be freed.
    for (std::int32_t i = 0; i < elements_.count; ++i) {
        mline_style_detail::DeleteElement(static_cast<MlineStyleElement*>(elements_.items[i]));
    }
    PtrArrayReset(&elements_, 0);
}

void MlineStyleImpl::Reset() {
    // This one notification precedes all the changes below, including the removal of the elements.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    name_[0] = '\0';
    description_[0] = '\0';
    flags_ = 0;
    fillColor_ = 0;
    startAngle_ = kMlineStyleDefaultAngle;
    endAngle_ = kMlineStyleDefaultAngle;
    DeleteElements();
}

// A text that is too long is cut without an error; the result is kStatusOk either way.
int MlineStyleImpl::SetDescription(const char* text) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    mline_style_detail::CopyField(description_, kMlineStyleDescriptionSize, text);
    return kStatusOk;
}

const char* MlineStyleImpl::GetDescription() const {
    DbObjectAssertOpen(this);
    // The pointer leads into the object's own buffer, so its text changes with the next
    // SetDescription, Reset or ReadBinary.
    return description_;
}

int MlineStyleImpl::SetName(const char* text) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    mline_style_detail::CopyField(name_, kMlineStyleNameSize, text);
    return kStatusOk;
}

const char* MlineStyleImpl::GetName() const {
    DbObjectAssertOpen(this);
    return name_;
}

void MlineStyleImpl::SetFlag(std::uint16_t flag, int on) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // The operands are widened to int, so the result is cast back to the 16-bit word. Bits outside
    // the mask keep their value.
    flags_ = static_cast<std::uint16_t>(on ? (flags_ | flag) : (flags_ & ~flag));
}

int MlineStyleImpl::GetFlag(std::uint16_t flag) const {
    DbObjectAssertOpen(this);
    // Gives 1 or 0 and not the masked bit, so callers can compare the result with 1 whatever the
    // flag's place in the word.
    return (flags_ & flag) != 0 ? 1 : 0;
}

void MlineStyleImpl::SetShowMiters(int on) {
    SetFlag(kMlineStyleFlagMiters, on);
}
int MlineStyleImpl::GetShowMiters() const {
    return GetFlag(kMlineStyleFlagMiters);
}
void MlineStyleImpl::SetStartLineCap(int on) {
    SetFlag(kMlineStyleFlagStartCap, on);
}
int MlineStyleImpl::GetStartLineCap() const {
    return GetFlag(kMlineStyleFlagStartCap);
}
void MlineStyleImpl::SetStartOuterArcs(int on) {
    SetFlag(kMlineStyleFlagStartOuterArcs, on);
}
int MlineStyleImpl::GetStartOuterArcs() const {
    return GetFlag(kMlineStyleFlagStartOuterArcs);
}
void MlineStyleImpl::SetStartInnerArcs(int on) {
    SetFlag(kMlineStyleFlagStartInnerArcs, on);
}
int MlineStyleImpl::GetStartInnerArcs() const {
    return GetFlag(kMlineStyleFlagStartInnerArcs);
}
void MlineStyleImpl::SetEndLineCap(int on) {
    SetFlag(kMlineStyleFlagEndCap, on);
}
int MlineStyleImpl::GetEndLineCap() const {
    return GetFlag(kMlineStyleFlagEndCap);
}
void MlineStyleImpl::SetEndOuterArcs(int on) {
    SetFlag(kMlineStyleFlagEndOuterArcs, on);
}
int MlineStyleImpl::GetEndOuterArcs() const {
    return GetFlag(kMlineStyleFlagEndOuterArcs);
}
void MlineStyleImpl::SetEndInnerArcs(int on) {
    SetFlag(kMlineStyleFlagEndInnerArcs, on);
}
int MlineStyleImpl::GetEndInnerArcs() const {
    return GetFlag(kMlineStyleFlagEndInnerArcs);
}
void MlineStyleImpl::SetFillOn(int on) {
    SetFlag(kMlineStyleFlagFill, on);
}
int MlineStyleImpl::GetFillOn() const {
    return GetFlag(kMlineStyleFlagFill);
}

int MlineStyleImpl::SetFillColor(int colour) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // Only the low 16 bits are kept, and GetFillColor returns them signed: 65535 comes back as -1.
    fillColor_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(colour));
    return kStatusOk;
}

int MlineStyleImpl::GetFillColor() const {
    DbObjectAssertOpen(this);
    return fillColor_;
}

void MlineStyleImpl::SetStartAngle(double angle) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // The angle is stored as given, with no range check or normalising.
    startAngle_ = angle;
}

double MlineStyleImpl::GetStartAngle() const {
    DbObjectAssertOpen(this);
    return startAngle_;
}

void MlineStyleImpl::SetEndAngle(double angle) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    endAngle_ = angle;
}

double MlineStyleImpl::GetEndAngle() const {
    DbObjectAssertOpen(this);
    return endAngle_;
}

// Finds where an offset belongs in a list that falls from large to small; the answer is exact only
// while the list is in that order. With offsets 0.5, 0, -0.5 and a new 0, afterEquals false gives
// 1 (before the equal one) and true gives 2 (behind it). An offset below all others gives the
// count, which means append.
int MlineStyleImpl::InsertPosition(double offset, bool afterEquals) const {
    const std::int32_t count = PtrArrayCount(&elements_);
    for (std::int32_t i = 0; i < count; ++i) {
        const double other = static_cast<const MlineStyleElement*>(elements_.items[i])->offset;
        if (afterEquals ? other < offset : other <= offset) return i;
    }
    return count;
}

int MlineStyleImpl::AddElement(int* outPosition, double offset, int colour, int linetype) {
    // The change is announced before the allocation, so an add that runs out of memory has still
    // notified, though the list is unchanged.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    MlineStyleElement* element = mline_style_detail::NewElement(offset, colour, linetype);
    if (!element) return kStatusOutOfMemory;
    // A new element goes in front of those with the same offset, so the latest added comes first
    // among equals.
    const int position = InsertPosition(offset, false);
    PtrArrayInsertAt(&elements_, position, element);
    if (outPosition) *outPosition = position;
    return kStatusOk;
}

int MlineStyleImpl::RemoveElement(int position) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (position < 0 || position >= PtrArrayCount(&elements_)) return kMlineStyleBadPosition;
    // The element is destroyed while its slot still holds the address; afterwards the later
    // elements move down one position.
    mline_style_detail::DeleteElement(static_cast<MlineStyleElement*>(elements_.items[position]));
    PtrArrayRemoveAt(&elements_, position);
    PtrArrayTrim(&elements_);
    return kStatusOk;
}

int MlineStyleImpl::ElementCount() const {
    DbObjectAssertOpen(this);
    return PtrArrayCount(&elements_);
}

int MlineStyleImpl::SetElement(int* position, double offset, int colour, int linetype) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (!position || *position < 0 || *position >= PtrArrayCount(&elements_)) return kMlineStyleBadPosition;
    auto* element = static_cast<MlineStyleElement*>(elements_.items[*position]);
    element->colour = colour;
    element->linetype = linetype;
    // The cached id belonged to the previous linetype, so it is cleared whenever the element is
    // set, even when the linetype number is the same.
    element->linetypeIdCache = 0;
    // With an unchanged offset the element keeps its place among equals, and *position stays as it
    // was.
    if (element->offset != offset) {
        element->offset = offset;
        // The element is taken out before the search so that its own old slot does not count.
        // Moving position 0 of 1, 0, -1 to offset -0.5 leaves 0, -1 and gives place 1; with the
        // old slot still there the answer would be 2. The element is not freed, only relinked.
        PtrArrayRemoveAt(&elements_, *position);
        PtrArrayTrim(&elements_);
        const int place = InsertPosition(offset, true);
        PtrArrayInsertAt(&elements_, place, element);
        *position = place;
    }
    return kStatusOk;
}

int MlineStyleImpl::GetElement(int position, double* outOffset, int* outColour, int* outLinetype) const {
    DbObjectAssertOpen(this);
    // The outputs are written only for a valid position, and each of them may be null when the
    // caller does not need it.
    const MlineStyleElement* element = ElementAt(position);
    if (!element) return kMlineStyleBadPosition;
    if (outOffset) *outOffset = element->offset;
    if (outColour) *outColour = element->colour;
    if (outLinetype) *outLinetype = element->linetype;
    return kStatusOk;
}

const MlineStyleElement* MlineStyleImpl::ElementAt(int position) const {
    if (position < 0 || position >= PtrArrayCount(&elements_)) return nullptr;
    // The style keeps ownership; the pointer goes stale once the element is removed or the style
    // is reset or read again.
    return static_cast<const MlineStyleElement*>(elements_.items[position]);
}

int MlineStyleImpl::ReadBinary(FilerBase* filer) {
    // A failure here returns before Reset, so the style's own fields and elements are still the
    // old ones.
    const int header = DbObjectReadHeader(this, filer);
    if (header != kStatusOk) return header;
    // Clears the old elements too; without this the elements read below would be appended to them.
    Reset();
    char* text = nullptr;
    filer->ReadString(&text);
    if (filer->Status() == kStatusOk) mline_style_detail::CopyField(name_, kMlineStyleNameSize, text);
    // The same holder serves both texts: a successful read replaces the first text, so the single
    // MemFree below is enough.
    filer->ReadString(&text);
    if (filer->Status() == kStatusOk) {
        mline_style_detail::CopyField(description_, kMlineStyleDescriptionSize, text);
    }
    MemFree(text);
    if (filer->Status() != kStatusOk) return filer->Status();

    std::uint16_t flags = 0;
    std::int16_t fillColor = 0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    std::uint8_t count = 0;
    filer->ReadUInt16(&flags);
    filer->ReadInt16(&fillColor);
    filer->ReadDouble(&startAngle);
    filer->ReadDouble(&endAngle);
    filer->ReadByte(&count);
    // The five values are read into locals and checked once, which works because the filer's
    // status is sticky. A short read therefore leaves the values set by Reset and not a mixture.
    if (filer->Status() != kStatusOk) return filer->Status();
    flags_ = flags;
    fillColor_ = fillColor;
    startAngle_ = startAngle;
    endAngle_ = endAngle;

    // The count was filed as one byte, so a style read here has at most 255 elements.
    for (int i = 0; i < count; ++i) {
        double offset = 0.0;
        std::int16_t colour = 0;
        std::int16_t linetype = 0;
        filer->ReadDouble(&offset);
        filer->ReadInt16(&colour);
        filer->ReadInt16(&linetype);
        // Elements already pushed stay in the list after a failure and are freed by the next Reset
        // or the destructor.
        if (filer->Status() != kStatusOk) return filer->Status();
        MlineStyleElement* element = mline_style_detail::NewElement(offset, colour, linetype);
        if (!element) {
            // The filer has not failed itself, so the status is set by hand to let later reads and
            // the caller see the failure.
            filer->SetStatus(kStatusOutOfMemory);
            return filer->Status();
        }
        PtrArrayPush(&elements_, element);
    }
    return kStatusOk;
}

void MlineStyleCacheHold(ApiObject* style) {
    mline_style_detail::g_heldStyle = style;
}

ApiObject* MlineStyleCacheHeld() {
    return mline_style_detail::g_heldStyle;
}

void MlineStyleCacheRelease() {
    ApiObject* style = mline_style_detail::g_heldStyle;
    // The global is cleared before the close, so code that runs during ObjectClose finds no held
    // style, and a second release does nothing.
    mline_style_detail::g_heldStyle = nullptr;
    if (style) ObjectClose(style);
}

}  // namespace drafter
