// Multiline styles: the implementation object behind ApiMlineStyle.
//
// A style describes the parallel elements a multiline draws: a name (at most 31 characters), a
// description (at most 255), yes/no flags, a fill colour, start and end angles, and its elements, each an
// offset with its own colour index and linetype index. The elements are kept in decreasing order of
// offset. Longer names and descriptions are cut to the field size.
//
// The flags are held in memory with their own bit values (kMlineStyleFlag*); the group-code filing uses
// the code-70 values (kMlineStyleCode70*). Binary filing holds the memory form.
//
// Every getter asserts that the style is open (fatal report 44); every setter asserts a write open and
// records the change first (DbObjectNotifyWriter (1, 1, 64)).
#pragma once

#include <cstdint>

#include "database/api_object.h"
#include "database/db_object_impl.h"
#include "foundation/small_array.h"

namespace drafter {

class FilerBase;

// Field sizes, terminating zero included.
constexpr int kMlineStyleNameSize = 32;
constexpr int kMlineStyleDescriptionSize = 256;

// The in-memory flags.
constexpr std::uint16_t kMlineStyleFlagMiters = 0x0001;
constexpr std::uint16_t kMlineStyleFlagFill = 0x0002;
constexpr std::uint16_t kMlineStyleFlagStartCap = 0x0010;
constexpr std::uint16_t kMlineStyleFlagStartOuterArcs = 0x0020;
constexpr std::uint16_t kMlineStyleFlagStartInnerArcs = 0x0040;
constexpr std::uint16_t kMlineStyleFlagEndCap = 0x0100;
constexpr std::uint16_t kMlineStyleFlagEndOuterArcs = 0x0200;
constexpr std::uint16_t kMlineStyleFlagEndInnerArcs = 0x0400;

// The same flags as filed under group code 70.
constexpr std::int16_t kMlineStyleCode70Fill = 1;
constexpr std::int16_t kMlineStyleCode70Miters = 2;
constexpr std::int16_t kMlineStyleCode70StartCap = 16;
constexpr std::int16_t kMlineStyleCode70StartInnerArcs = 32;
constexpr std::int16_t kMlineStyleCode70StartOuterArcs = 64;
constexpr std::int16_t kMlineStyleCode70EndCap = 256;
constexpr std::int16_t kMlineStyleCode70EndInnerArcs = 512;
constexpr std::int16_t kMlineStyleCode70EndOuterArcs = 1024;

// Group codes of the other properties.
constexpr std::int16_t kMlineStyleNameCode = 2;
constexpr std::int16_t kMlineStyleDescriptionCode = 3;
constexpr std::int16_t kMlineStyleFillColorCode = 62;
constexpr std::int16_t kMlineStyleStartAngleCode = 51;
constexpr std::int16_t kMlineStyleEndAngleCode = 52;

// Element colour and linetype values with a fixed meaning.
constexpr std::int32_t kMlineStyleColorByLayer = 256;
constexpr std::int32_t kMlineStyleLinetypeByLayer = 0x7FFF;
constexpr std::int32_t kMlineStyleLinetypeByBlock = 0x7FFE;

// Both angles after a reset: a quarter turn.
constexpr double kMlineStyleDefaultAngle = 1.5707963267948966;

// The answer to an element position that names no element (nothing is changed).
constexpr int kMlineStyleBadPosition = 3;

// One element of a style, owned by the style's list.
struct MlineStyleElement {
    MlineStyleElement(double offset, std::int32_t colour, std::int32_t linetype)
        : linetype(linetype), linetypeIdCache(0), colour(colour), offset(offset) {}
    std::int32_t linetype;          // linetype index (filed in 16 bits)
    std::uint32_t linetypeIdCache;  // the linetype record's id, once looked up; 0 until then
    std::int32_t colour;            // colour index (filed in 16 bits)
    double offset;
};

class MlineStyleImpl : public DbObjectImpl {
public:
    // The base, the two words cleared, no elements. Not reset: callers reset a new style.
    explicit MlineStyleImpl(ApiObject* publicObject);
    // Deletes every element, then the base.
    ~MlineStyleImpl() override;
    MlineStyleImpl(const MlineStyleImpl&) = delete;
    MlineStyleImpl& operator=(const MlineStyleImpl&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // The initial state: empty name and description, no flags, fill colour 0, both angles
    // kMlineStyleDefaultAngle, no elements.
    void Reset();
    // Texts are copied and cut to their field (a null text is empty); 0.
    int SetDescription(const char* text);
    const char* GetDescription() const;
    int SetName(const char* text);
    const char* GetName() const;

    // The yes/no properties: a non-zero argument sets, 0 clears; getters answer 1 or 0.
    void SetShowMiters(int on);
    int GetShowMiters() const;
    void SetStartLineCap(int on);
    int GetStartLineCap() const;
    void SetStartOuterArcs(int on);
    int GetStartOuterArcs() const;
    void SetStartInnerArcs(int on);
    int GetStartInnerArcs() const;
    void SetEndLineCap(int on);
    int GetEndLineCap() const;
    void SetEndOuterArcs(int on);
    int GetEndOuterArcs() const;
    void SetEndInnerArcs(int on);
    int GetEndInnerArcs() const;
    // Kept in 16 bits; the getter widens them with their sign. The setter answers 0.
    int SetFillColor(int colour);
    int GetFillColor() const;
    void SetFillOn(int on);
    int GetFillOn() const;
    void SetStartAngle(double angle);
    double GetStartAngle() const;
    void SetEndAngle(double angle);
    double GetEndAngle() const;

    // Inserts before the first element whose offset is not greater (an equal offset goes first); its
    // position in *outPosition (may be null). 0; 6 without memory (nothing changed).
    int AddElement(int* outPosition, double offset, int colour, int linetype);
    // kMlineStyleBadPosition for a negative position or one not below the count; else removed, 0.
    int RemoveElement(int position);
    int ElementCount() const;
    // The element at *position takes the values; a changed offset moves it before the first remaining
    // element with a smaller offset (after its equals) and *position receives the new place.
    // kMlineStyleBadPosition (nothing changed) when *position names no element.
    int SetElement(int* position, double offset, int colour, int linetype);
    // The element's values (each out may be null): 0; kMlineStyleBadPosition when there is none.
    int GetElement(int position, double* outOffset, int* outColour, int* outLinetype) const;
    // The element itself (no open check); null for a bad position.
    const MlineStyleElement* ElementAt(int position) const;

    // The common object header, then name, description, flags, fill colour, start angle, end angle,
    // an unsigned 8-bit element count and each element's offset, colour and linetype (16 bits each),
    // appended in the order filed. Answers the first filer failure (elements read before it stay).
    int ReadBinary(FilerBase* filer) override;

private:
    void SetFlag(std::uint16_t flag, int on);
    int GetFlag(std::uint16_t flag) const;
    void DeleteElements();
    // The position before which an element of offset belongs; afterEquals places it after equal offsets.
    int InsertPosition(double offset, bool afterEquals) const;

    std::uint16_t flags_ = 0;
    std::int16_t fillColor_ = 0;
    double startAngle_ = kMlineStyleDefaultAngle;
    double endAngle_ = kMlineStyleDefaultAngle;
    char name_[kMlineStyleNameSize] = {};
    char description_[kMlineStyleDescriptionSize] = {};
    PtrArray elements_;
    std::uint32_t reserved_[2] = {0, 0};
};

// The multiline code keeps one open multiline style in a model-wide reference. Stores the style (the
// caller has released any other first); null clears without closing.
void MlineStyleCacheHold(ApiObject* style);
// The style held, or null.
ApiObject* MlineStyleCacheHeld();
// Closes the held style when there is one and clears the reference. The database's destructor calls it.
void MlineStyleCacheRelease();

}  // namespace drafter
