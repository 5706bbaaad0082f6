// Multiline styles: the implementation object behind ApiMlineStyle (MultilineStyle is its other name).
//
// A style describes the parallel elements a multiline draws: a name (at most 31 characters), a
// description (at most 255), yes/no decoration switches, a fill colour, start and end cap angles, and its
// elements, each an offset with its own colour number and linetype index. The elements are kept in
// decreasing order of offset. Longer names and descriptions are cut to the field size.
//
// The switches are held in memory (and in the binary file) with their own bit values (kMlineStyleFlag*);
// the group-code filing uses the code-70 values (kMlineStyleCode70*), which exchange three pairs.
//
// A style files itself three ways: the binary object record (ReadBinary / WriteBinary), the tagged group
// codes of interchange files (ReadGroupCodes / WriteGroupCodes) and the multiline-style library text, one
// entry per style, through which styles move between drawings (ReadFromItems / WriteToItems with a
// stream and no filer). Styles read from tagged items or library text must have a name and 1 to 16
// elements (50 otherwise); AddElement never makes a 17th element.
//
// Linetype names are looked up through the editing layer's table services (table_services.h).
//
// Every getter asserts that the style is open (fatal report 44); every setter asserts a write open and
// records the change first (DbObjectNotifyWriter (1, 1, 64)).
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "foundation/small_array.h"

namespace drafter {

class FilerBase;
class FilerStub;
struct PagedFile;

// Field sizes, terminating zero included (the filed texts are cut to them).
constexpr int kMlineStyleNameSize = 32;
constexpr int kMlineStyleDescriptionSize = 256;

// The most elements a style may have (the count is filed as a signed byte; readers take 1 to 16).
constexpr int kMlineStyleMaxElements = 16;

// The in-memory flags, also the binary file's layout (written in every drawing file: never change).
constexpr std::uint16_t kMlineStyleFlagMiters = 0x0001;
constexpr std::uint16_t kMlineStyleFlagFill = 0x0002;
constexpr std::uint16_t kMlineStyleFlagStartCap = 0x0010;
constexpr std::uint16_t kMlineStyleFlagStartOuterArcs = 0x0020;
constexpr std::uint16_t kMlineStyleFlagStartInnerArcs = 0x0040;
constexpr std::uint16_t kMlineStyleFlagEndCap = 0x0100;
constexpr std::uint16_t kMlineStyleFlagEndOuterArcs = 0x0200;
constexpr std::uint16_t kMlineStyleFlagEndInnerArcs = 0x0400;

// The same switches as filed under group code 70 (interchange files: never change).
constexpr std::int16_t kMlineStyleCode70Fill = 1;
constexpr std::int16_t kMlineStyleCode70Miters = 2;
constexpr std::int16_t kMlineStyleCode70StartCap = 16;
constexpr std::int16_t kMlineStyleCode70StartInnerArcs = 32;
constexpr std::int16_t kMlineStyleCode70StartOuterArcs = 64;
constexpr std::int16_t kMlineStyleCode70EndCap = 256;
constexpr std::int16_t kMlineStyleCode70EndInnerArcs = 512;
constexpr std::int16_t kMlineStyleCode70EndOuterArcs = 1024;

// The memory flags in the code-70 layout and back (the bits of no switch are dropped).
std::int16_t MlineStyleFlagsToCode70(std::uint16_t flags);
std::uint16_t MlineStyleFlagsFromCode70(std::int16_t code70);

// Group codes of the tagged form and of the library text (interchange files: never change).
constexpr std::int16_t kMlineStyleNameCode = 2;
constexpr std::int16_t kMlineStyleDescriptionCode = 3;
constexpr std::int16_t kMlineStyleFlagsCode = 70;
constexpr std::int16_t kMlineStyleFillColorCode = 62;
constexpr std::int16_t kMlineStyleStartAngleCode = 51;
constexpr std::int16_t kMlineStyleEndAngleCode = 52;
constexpr std::int16_t kMlineStyleCountCode = 71;
constexpr std::int16_t kMlineStyleOffsetCode = 49;
constexpr std::int16_t kMlineStyleElementColorCode = 62;
constexpr std::int16_t kMlineStyleLinetypeCode = 6;

// Element colour and linetype values with a fixed meaning (the legacy table's special indexes).
constexpr std::int32_t kMlineStyleColorByLayer = 256;
constexpr std::int32_t kMlineStyleLinetypeByLayer = 0x7FFF;
constexpr std::int32_t kMlineStyleLinetypeByBlock = 0x7FFE;

// Both cap angles after a reset: a quarter turn. The setters take angles from 10 to 170 degrees (a cap
// flatter than that would run far along the multiline); the bounds carry a small tolerance so that
// angles typed in degrees pass at the ends.
constexpr double kMlineStyleDefaultAngle = 1.5707963267948966;
constexpr double kMlineStyleMinAngle = 0.17453292519943295;  // 10 degrees
constexpr double kMlineStyleMaxAngle = 2.9670597283903604;   // 170 degrees
constexpr double kMlineStyleAngleTolerance = 1.0e-10;

// Answers of the style operations besides 0: an element position that names no element, an angle out of
// range or a 17th element (nothing is changed); the end of a library entry (a complete entry was read);
// no entry left in the library text; an entry or tagged record that has no name or a count outside 1-16.
constexpr int kMlineStyleBadPosition = 3;
constexpr int kMlineStyleEntryEnd = 40;
constexpr int kMlineStyleNoEntry = 41;
constexpr int kMlineStyleInvalid = 50;

// Reports of the style's reading, in the multiline group (data/messages/0686_multiline_styles.txt; items
// from 101 on, apart from the multiline listing's). Each has a built-in text for a missing message file.
constexpr int kMlineStyleMessageGroup = 686;
constexpr int kMlineStyleMsgName = 101;         // name refused
constexpr int kMlineStyleMsgDescription = 102;  // description refused
constexpr int kMlineStyleMsgStartAngle = 103;   // start angle refused
constexpr int kMlineStyleMsgEndAngle = 104;     // end angle refused
constexpr int kMlineStyleMsgFillColor = 105;    // fill colour refused
constexpr int kMlineStyleMsgElement = 106;      // element refused
constexpr int kMlineStyleMsgInvalid = 107;      // no name, or an element count outside 1 to 16
// The built-in text of a report item.
const char* MlineStyleBuiltInText(int item);

// Longest line of the library text that the reader takes (longer lines are cut).
constexpr int kMlineStyleLibraryLineSize = 2048;

// One element of a style, owned by the style's list.
struct MlineStyleElement {
    MlineStyleElement(double offset, std::int32_t colour, std::int32_t linetype)
        : linetype(linetype), linetypeIdCache(0), colour(colour), offset(offset) {}
    std::int32_t linetype;          // linetype index (filed in 16 bits); kMlineStyleLinetypeBy*
    std::uint32_t linetypeIdCache;  // the linetype record's id once looked up; 0 until then and after changes
    std::int32_t colour;            // colour number (filed in 16 bits)
    double offset;
};
using MultilineStyleElement = MlineStyleElement;

// The element's linetype id: the current drawing's linetype table (opened for read) turns the index into
// the record's id, which the element keeps. The null id when there is no current drawing, no such record
// or the table cannot be opened.
ObjectId ElementLinetypeId(MlineStyleElement* element);

class MlineStyleImpl : public DbObjectImpl {
public:
    // The base, the two words cleared, no elements. Not reset: callers reset a new style.
    explicit MlineStyleImpl(ApiObject* publicObject);
    // Deletes every element, then the base.
    ~MlineStyleImpl() override;
    MlineStyleImpl(const MlineStyleImpl&) = delete;
    MlineStyleImpl& operator=(const MlineStyleImpl&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // The empty state: empty name and description, no flags, fill colour 0, both angles
    // kMlineStyleDefaultAngle, no elements.
    void Reset();
    // Texts are copied and cut to their field (a null text is empty); 0.
    int SetDescription(const char* text);
    const char* GetDescription() const;
    int SetName(const char* text);
    const char* GetName() const;

    // The yes/no switches: a non-zero argument sets, 0 clears; getters answer 1 or 0.
    void SetShowMiters(int on);
    int GetShowMiters() const;
    void SetStartLineCap(int on);
    int GetStartLineCap() const;
    void SetStartOuterArc(int on);
    int GetStartOuterArc() const;
    void SetStartInnerArcs(int on);
    int GetStartInnerArcs() const;
    void SetEndLineCap(int on);
    int GetEndLineCap() const;
    void SetEndOuterArc(int on);
    int GetEndOuterArc() const;
    void SetEndInnerArcs(int on);
    int GetEndInnerArcs() const;
    void SetFilled(int on);
    int GetFilled() const;
    // Kept in 16 bits; the getter widens them with their sign. The setter answers 0.
    int SetFillColor(int colour);
    int GetFillColor() const;
    // Radians. 0, or kMlineStyleBadPosition for an angle outside kMlineStyleMinAngle..kMlineStyleMaxAngle:
    // the angle is kept then (the undo record is written all the same).
    int SetStartAngle(double angle);
    double GetStartAngle() const;
    int SetEndAngle(double angle);
    double GetEndAngle() const;

    // Other names the public layer's callers use.
    void SetStartOuterArcs(int on) { SetStartOuterArc(on); }
    int GetStartOuterArcs() const { return GetStartOuterArc(); }
    void SetEndOuterArcs(int on) { SetEndOuterArc(on); }
    int GetEndOuterArcs() const { return GetEndOuterArc(); }
    void SetFillOn(int on) { SetFilled(on); }
    int GetFillOn() const { return GetFilled(); }
    int RemoveElement(int position) { return RemoveElementAt(position); }

    // Inserts before the first element whose offset is not greater (an equal offset goes first); its
    // position in *outPosition (may be null). 0; kMlineStyleBadPosition when the style already has
    // kMlineStyleMaxElements; 6 without memory (nothing changed).
    int AddElement(int* outPosition, double offset, int colour, int linetype);
    // kMlineStyleBadPosition for a negative position or one not below the count; else removed, 0.
    int RemoveElementAt(int position);
    int ElementCount() const;
    // The element at *position takes the values and forgets its linetype id; a changed offset moves it
    // before the first remaining element with a smaller offset (after its equals) and *position receives
    // the new place. kMlineStyleBadPosition (nothing changed) when *position names no element.
    int SetElement(int* position, double offset, int colour, int linetype);
    // The element's values (each out may be null): 0; kMlineStyleBadPosition when there is none.
    int GetElement(int position, double* outOffset, int* outColour, int* outLinetype) const;
    // The element itself (no open check); null for a bad position.
    const MlineStyleElement* ElementAt(int position) const;
    MlineStyleElement* ElementAt(int position);

    // Reads a style from tagged items (filer given; stream unused) or from the next entry of the library
    // text (no filer). The codes: 2 name, 3 description, 70 switches (code-70 layout), 62 fill colour,
    // 51 and 52 the angles (radians from a filer, degrees in the text), 71 the element count, which
    // removes every element; then per element 49 offset, 62 colour and 6 linetype name in any order. The
    // first refused value ends the reading with its status (reported to the filer first). A complete
    // record is validated (kMlineStyleInvalid without a name or with a count outside 1-16) and answers the
    // filer's status, or kMlineStyleEntryEnd for a library entry. Without an entry left in the text:
    // kMlineStyleNoEntry. The values read before a failure stay set.
    int ReadFromItems(FilerStub* filer, PagedFile* stream);
    // Writes the style as tagged items (filer given: the object header codes, the subclass marker, then the
    // codes above with the angles in radians) or as one library entry (no filer: opening line, items, closing
    // line, the angles in degrees). The filer's status, or 0 for the text.
    int WriteToItems(FilerStub* filer, PagedFile* stream);

    // The tagged filing of the object: ReadFromItems / WriteToItems with the filer and no stream.
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;

    // The binary record: the common object header, then name, description, flags (memory layout), fill
    // colour, start angle, end angle, the element count as a signed byte and each element's offset, colour
    // and linetype (16 bits each). The read resets the style first and appends the elements in the order
    // filed; both answer the filer's status (a negative count read is 50). Elements read before a failure
    // stay.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;

private:
    void SetFlag(std::uint16_t flag, int on);
    int GetFlag(std::uint16_t flag) const;
    int SetAngle(double* field, double angle);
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
    std::uint32_t reserved_[2] = {0, 0};  // kept from the object model's layout; not filed
};
using MultilineStyle = MlineStyleImpl;

// The multiline code keeps one open multiline style in a model-wide reference. Stores the style (the
// caller has released any other first); null clears without closing.
void MlineStyleCacheHold(ApiObject* style);
// The style held, or null.
ApiObject* MlineStyleCacheHeld();
// Closes the held style when there is one and clears the reference. The database's destructor calls it.
void MlineStyleCacheRelease();

}  // namespace drafter
