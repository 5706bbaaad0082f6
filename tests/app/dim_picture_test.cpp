// The dimension picture: arrow sizes and names, built-in arrow blocks, child styles, the fit, the line with
// its arrows or ticks through a recording sink, the centre mark, and the picture block of dimension
// entities in a drawing.
#include "commands/dimensions/dim_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/display_binding.h"
#include "app/command_numbers.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_layout.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_text.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_annotation.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "database/tables/header_vars.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/dimension.h"
#include "entities/dimension_kinds.h"
#include "foundation/memory.h"
#include "geometry/matrix.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/support/dimension_record.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace dim_picture_test {

// Runs during static initialisation, before RUN_ALL_TESTS, because googletest wants its global
// environments registered by then. The framework takes ownership of the pointer and deletes the
// environment itself; the variable exists so that the call happens.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- What the sink saw ----

struct Piece {
    // For a formatted text the second to fourth points stay zero, since Record leaves early for
    // it; the remaining kinds take all four points from the record as they are.
    int type;
    Point3 p1, p2, p3, p4;
    int colour, layer, linetype;
    std::string text;
    double rotation;
};
// One buffer serves two uses: the sink appends to it while pieces are emitted, and BlockPieces
// borrows it to decode a block. BlockPieces clears it before and after, so pieces caught by the
// sink must be checked before a block is read.
std::vector<Piece> g_pieces;

// The formatted text a piece holds (the dimension's text), or null.
ApiMText* TextObjectOf(const LegacyEntityRecord& r) {
    // The type code and the pointer are tested before the cast, so a record of another kind, or
    // one without an object, gives null. KindCast then sorts out embedded objects that are no
    // formatted text.
    if (r.TypeCode != kTypeCodeObjectEntity || !r.CurrentObject) return nullptr;
    return KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject));
}

// Serves as the piece sink and as the decoder of BlockPieces. It copies values and strings out of
// the record, because the same record is refilled for the next piece and a kept pointer would no
// longer describe this one.
void Record(const LegacyEntityRecord& r) {
    Piece p{};
    p.type = r.TypeCode;
    // A plain text keeps its place in TextPoint, the other kinds are read from P1. An arc's centre
    // is not recorded here, so arcs can be counted from these pieces but not located;
    // PictureSignatures reads Center for that.
    p.p1 = r.TypeCode == kTypeCodeText ? r.TextPoint : r.P1;
    // The place, contents and rotation of a formatted text live in its object and not in the
    // record's fields, so this branch asks the object and leaves before the general copies below
    // could overwrite them.
    if (ApiMText* text = TextObjectOf(r)) {
        ApiMTextGetLocation(text, &p.p1);
        p.type = kTypeCodeObjectEntity;
        const char* contents = ApiMTextGetContents(text);
        p.text = contents ? contents : "";
        p.rotation = ApiMTextGetRotation(text);
        p.colour = r.Color;
        p.layer = r.LayerIndex;
        p.linetype = r.LinetypeIndex;
        g_pieces.push_back(p);
        return;
    }
    p.p2 = r.P2;
    p.p3 = r.P3;
    p.p4 = r.P4;
    p.colour = r.Color;
    p.layer = r.LayerIndex;
    p.linetype = r.LinetypeIndex;
    p.text = r.TextString ? r.TextString : "";
    // A block reference has its angle in a field of its own, InsertRotation. Reading Rotation for
    // it would make the arrow rotation checks compare the wrong field.
    p.rotation = r.TypeCode == kTypeCodeBlockRef ? r.InsertRotation : r.Rotation;
    g_pieces.push_back(p);
}

int CountOf(int type) {
    int n = 0;
    for (const Piece& p : g_pieces) n += p.type == type ? 1 : 0;
    return n;
}

// The x extents of the lines along y = 0, sorted, as "x1..x2".
std::vector<std::string> LinesOnAxis() {
    // Ends are ordered within a line and the list is sorted, so neither the drawing direction nor
    // the order of emission matters: a line from (9,0) to (1,0) reads "1..9". The sort is by text,
    // so expected lists must be in string order too, "-0.5..0.5" before "-1.6..-1". Lines with an
    // end off the axis, such as ticks, are left out.
    std::vector<std::string> out;
    for (const Piece& p : g_pieces) {
        if (p.type != kTypeCodeLine || std::fabs(p.p1.y) > 1e-9 || std::fabs(p.p2.y) > 1e-9) continue;
        const double a = std::min(p.p1.x, p.p2.x);
        const double b = std::max(p.p1.x, p.p2.x);
        char text[64];
        // %g writes six significant digits, which hides rounding noise and turns 1.0 into "1", so
        // the expected strings can be written by hand.
        std::snprintf(text, sizeof text, "%g..%g", a, b);
        out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A drawing with its default dimension style current; the pieces go to the sink.
class DimPictureTest : public HeadlessSession {
protected:
    // The order matters: the database must exist before the style check can give it a default
    // style, and the variables are changed after that, so they differ from the stored style until
    // a test stores or reloads it. The working states are program-wide and are therefore emptied
    // for each test. A failed assertion here keeps the test body from running.
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(1, SessionDatabaseNew());
        DimStyleTableCheck();
        g_pieces.clear();
        DimWork() = DimWorkState{};
        DimWork().effectiveScale = 1.0;
        DimPicture() = DimPictureWork{};
        DimRotationSet(0.0);
        EntityNewOfType(kTypeCodeDimension);
        // Round figures make the expected coordinates readable: with arrows of 1, no gap and a
        // scale of 1, a line from 0 to 10 between inside arrows must come out as 1 to 9.
        DimVarRealPut(kDimVarArrowSize, 1.0);
        DimVarRealPut(kDimVarTickSize, 0.0);
        DimVarRealPut(kDimVarLineBeyond, 0.0);
        DimVarRealPut(kDimVarTextGap, 0.0);
        DimVarRealPut(kDimVarScale, 1.0);
    }
    // Runs also after a test that stopped at a failed assertion, so it puts back the sink, the
    // building flag and the picture state, which would otherwise reach the next test. The drawing
    // is dropped before the session's own clean-up.
    void TearDown() override {
        DimPieceSinkSwap(nullptr);
        DimBlockBuilding() = 0;
        DimPicture() = DimPictureWork{};
        CurrentDrawingDrop();
        HeadlessSession::TearDown();
    }
    // Stays in force until TearDown. Tests that look at the finished picture block do not call it;
    // they let the pieces reach the block and read them back with BlockPieces.
    void Sink() { DimPieceSinkSwap(&Record); }

    static int BlockCount() { return LegacyTableCount(LegacyTableHandleOf(kLegacyTableBlock)); }
    static std::string BlockName(int index) {
        // The fetch fills the shared table entry that the next line reads, and the name is copied
        // into a string before another fetch can replace it. EXPECT is used because ASSERT cannot
        // return from a function with a result.
        EXPECT_EQ(kStatusOk, LegacyTableFetchFirst(index));
        return LegacyBlockEntry()->name;
    }
    // The live entities of a block as pieces (decoded through the record).
    static std::vector<Piece> BlockPieces(int index) {
        // Goes from the table index to the block's object and its entity list, then loads the
        // entities one by one into the current record. A block that cannot be loaded gives an
        // empty list just as an empty block does, so a test expecting no pieces must check
        // separately that the block exists.
        ObjectId id = kNullObjectId;
        ObjectIdFromIndex(&id, index, kLegacyKindBlock, CurrentDatabaseWrapper());
        ApiObject* owner = nullptr;
        std::vector<Piece> out;
        if (ObjectLoad(ObjectIdToNode(id), &owner) != kStatusOk || !owner) return out;
        const EntityContainer* list = ObjectImpl(owner)->EntityList();
        if (!list) return out;
        // The ids are gathered first, so the walk through the list is finished before
        // EntityLoadById starts replacing the current record.
        std::vector<ObjectId> ids;
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId e = EntityReaderStep(&reader, list, 0, 1); e; e = EntityReaderStep(&reader, list, 0, 1))
            ids.push_back(e);
        g_pieces.clear();
        for (const ObjectId e : ids) {
            if (EntityLoadById(e) != 0) continue;
            Record(EntityRecord());
        }
        // Lets go of the last entity loaded. The current record no longer describes what it held
        // before the call, so callers read values such as BlockIndex beforehand.
        IgnoreResult(CurrentObjectRelease());
        out = g_pieces;
        g_pieces.clear();
        return out;
    }
    static int Count(const std::vector<Piece>& pieces, int type) {
        int n = 0;
        for (const Piece& p : pieces) n += p.type == type ? 1 : 0;
        return n;
    }

    // A rotated dimension between (0, 0) and (10, 0), its line at y = 5, in the record.
    static void RotatedRecord() {
        // The new record comes first because it starts the fields afresh. Block index -1 means
        // that there is no picture yet; an append then gives the dimension a block, and the
        // measured distance of 10 appears in it as "10.0000".
        EntityNewOfType(kTypeCodeDimension);
        LegacyEntityRecord& r = EntityRecord();
        r.DimensionFlags = kDimRotated;
        r.P5 = Point3(0, 0, 0);
        r.P6 = Point3(10, 0, 0);
        r.P8 = Point3(10, 5, 0);
        r.TextMidpoint = Point3(5, 5, 0);
        r.DimStyleIndex = 0;
        r.BlockIndex = -1;
    }
};

// ---- Arrow sizes and names ----

struct ArrowCase {
    const char* what;
    int separate;
    const char* common;
    const char* first;
    const char* second;
    double tick;
    int subtype;
    int end;
    const char* name;  // expected name (null: none)
    double size;       // expected size
};

// End 1 takes the first name and end 0 the second, and an empty separate name falls back to the
// common one. A tick size changes the size but not the name: with arrows of 1 and a tick of 0.5 a
// linear dimension answers 0.5 and still "OPEN", while both angular kinds keep 1.
TEST_F(DimPictureTest, ArrowNamesAndSizesByEndSubtypeAndTick) {
    const ArrowCase cases[] = {
        {"no names", 0, "", "", "", 0.0, 0, 1, nullptr, 1.0},
        {"common name", 0, "OPEN", "A1", "A2", 0.0, 0, 1, "OPEN", 1.0},
        {"separate: end 1 takes the first", 1, "OPEN", "A1", "A2", 0.0, 0, 1, "A1", 1.0},
        {"separate: end 0 takes the second", 1, "OPEN", "A1", "A2", 0.0, 0, 0, "A2", 1.0},
        {"separate but empty falls back", 1, "OPEN", "", "", 0.0, 0, 0, "OPEN", 1.0},
        {"tick wins for linear", 0, "OPEN", "", "", 0.5, 0, 1, "OPEN", 0.5},
        {"tick ignored for angular 2", 0, "", "", "", 0.5, kDimAngular2Line, 1, nullptr, 1.0},
        {"tick ignored for angular 5", 0, "", "", "", 0.5, kDimAngular3Point, 0, nullptr, 1.0},
        {"none arrow is small", 0, "NONE", "", "", 0.0, 0, 1, "NONE", kDimSmallArrowSize},
        {"small disc fixed form", 0, "_SMALLDISC", "", "", 0.0, 0, 1, "_SMALLDISC", kDimSmallArrowSize},
        {"other case is not small", 0, "none", "", "", 0.0, 0, 1, "none", 1.0},
    };
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All five variables are written for each row, empty names and zeros included, so nothing
        // carries over from the row before.
        DimVarBytePut(kDimVarArrowPair, c.separate);
        DimVarTextPut(kDimVarArrowBlock, c.common);
        DimVarTextPut(kDimVarArrowBlock1, c.first);
        DimVarTextPut(kDimVarArrowBlock2, c.second);
        DimVarRealPut(kDimVarTickSize, c.tick);
        const char* name = DimArrowBlockName(c.end);
        if (c.name) {
            ASSERT_NE(nullptr, name);
            EXPECT_STREQ(c.name, name);
        } else {
            EXPECT_EQ(nullptr, name);
        }
        EXPECT_DOUBLE_EQ(c.size, DimArrowSize(c.end, c.subtype));
    }
    // The name is emptied and the tick set to zero, which leaves the arrow size of 1 times the
    // scale of 2 as the whole result.
    DimWork().effectiveScale = 2.0;
    DimVarTextPut(kDimVarArrowBlock, "");
    DimVarRealPut(kDimVarTickSize, 0.0);
    EXPECT_DOUBLE_EQ(2.0, DimArrowSize(0, 0)) << "sizes are scaled";
    EXPECT_EQ(0, DimArrowNameIsSmall(nullptr));
    EXPECT_EQ(1, DimArrowNameIsNone("_NONE"));
    EXPECT_EQ(0, DimArrowNameIsNone("SMALLDISC"));
}

// Each built-in name, in either form, makes its block once; other names and every name while a picture
// block is being built are refused; an existing block is usable as it is.
TEST_F(DimPictureTest, BuiltInArrowBlocksAreMadeOnDemand) {
    // The block count is compared before and after, so the refused names are shown to leave
    // nothing in the table. An empty or null name answers 1 as well, since it needs no block.
    const int before = BlockCount();
    EXPECT_EQ(1, DimArrowBlockEnsure(""));
    EXPECT_EQ(1, DimArrowBlockEnsure(nullptr));
    EXPECT_EQ(0, DimArrowBlockEnsure("ARROWHEAD")) << "no built-in of that name";
    EXPECT_EQ(0, DimArrowBlockEnsure("disc")) << "names compare case and all";
    // DISC is a valid built-in and is made further down, so the refusal here comes from the flag
    // alone. The flag is cleared again before the blocks are made.
    DimBlockBuilding() = 1;
    EXPECT_EQ(0, DimArrowBlockEnsure("DISC")) << "nothing is tried while a block is built";
    DimBlockBuilding() = 0;
    EXPECT_EQ(before, BlockCount());
    // The names mix the forms with and without the underscore on purpose. Both lead to one block
    // stored under the underscored name, so DISC made here is later found as "_DISC", and asking
    // for that form adds no ninth block.
    const char* names[] = {"DISC", "_HOLLOW", "OUTLINE", "_ORIGIN", "CORNER", "OPEN", "_SMALLDISC", "NONE"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(1, DimArrowBlockEnsure(name));
        EXPECT_GE(DimBlockIndex(name), 0);
        EXPECT_EQ(1, DimBlockNameUsable(name));
    }
    EXPECT_EQ(before + 8, BlockCount());
    EXPECT_EQ(1, DimArrowBlockEnsure("_DISC")) << "made once";
    EXPECT_EQ(before + 8, BlockCount());
    EXPECT_EQ("_DISC", BlockName(DimBlockIndex("DISC")));
    EXPECT_EQ(0, DimBlockNameUsable("ARROWHEAD"));
    EXPECT_EQ(-1, DimBlockIndex(""));
    // The hollow arrow is three lines on layer 0, by block.
    const std::vector<Piece> hollow = BlockPieces(DimBlockIndex("HOLLOW"));
    EXPECT_EQ(3, Count(hollow, kTypeCodeLine));
    // Colour 0 means by block, so an inserted arrow follows the colour of its reference. With a
    // fixed colour here the dimension line's colour could not reach the arrows.
    for (const Piece& p : hollow) {
        EXPECT_EQ(0, p.layer);
        EXPECT_EQ(0, p.colour);
    }
    // The loop above has already found an index for NONE, so the empty list means a block without
    // entities and not a failed lookup.
    EXPECT_TRUE(BlockPieces(DimBlockIndex("NONE")).empty());
}

// ---- Child styles ----

TEST_F(DimPictureTest, ChildStylesBySubtype) {
    // Styles: 0 the default, then "BASE", "BASE$0", "BASE$2", "BASE$3", "BASE$4", "BASE$6", "BASE$7" and a
    // 30-character name; the current style is set per case.
    const char* children[] = {"BASE",   "BASE$0", "BASE$2", "BASE$3",
                              "BASE$4", "BASE$6", "BASE$7", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234",
                              "LONE"};
    // The position in children is not the index in the table, which already holds the default
    // style. The table's count before the store is the next free index, so storing there appends a
    // style, and the array translates the positions used in the cases.
    int index[9];
    for (int i = 0; i < 9; ++i) {
        std::strcpy(CurrentDimVars().name, children[i]);
        index[i] = LegacyTableCount(LegacyTableHandleOf(kLegacyTableDimStyle));
        ASSERT_EQ(kStatusOk, DimStyleStore(index[i]));
    }
    // Several words carry extra flag bits (0x80, 0x20, 0x40), which must not change the choice. A
    // current style that is itself a child is kept: BASE$3 with a radius stays and does not become
    // BASE$4. The thirty-character name and LONE have no children in the table, so they are
    // returned as they are.
    struct Case {
        const char* what;
        int current;  // position in children
        int word;
        int expected;  // position, or -1 for the current style
    } cases[] = {
        {"rotated takes $0", 0, kDimRotated, 1},
        {"aligned takes $0", 0, kDimAligned | 0x80, 1},
        {"angular lines $2", 0, kDimAngular2Line, 2},
        {"angular points $2", 0, kDimAngular3Point | 0x20, 2},
        {"diameter $3", 0, kDimDiameter, 3},
        {"radius $4", 0, kDimRadius, 4},
        {"ordinate $6", 0, kDimOrdinate | 0x40, 5},
        {"leader $7", 0, 7, 6},
        {"a child stays itself", 3, kDimRadius, -1},
        {"thirty characters", 7, kDimRotated, -1},
        {"no child: the current style", 8, kDimRadius, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentDimStyle() = static_cast<std::int16_t>(index[c.current]);
        EXPECT_EQ(c.expected < 0 ? index[c.current] : index[c.expected], DimStyleForSubtype(c.word));
    }
    // The digits 1 and 5 have no child style: in the cases above aligned shares $0 with rotated,
    // and angular by three points shares $2 with angular between lines.
    for (const char* digits = "0234567"; *digits; ++digits)
        EXPECT_EQ(*digits == '5' ? -1 : *digits - '0', DimStyleSuffixDigit(*digits)) << *digits;
    EXPECT_EQ(-1, DimStyleSuffixDigit('1'));
    EXPECT_EQ(-1, DimStyleSuffixDigit('$'));
}

// ---- Fit ----

TEST_F(DimPictureTest, FitByModeRoomAndUserText) {
    // The rows show what gives way when text and arrows do not fit together: mode 0 puts both out,
    // mode 1 the arrows, mode 2 the text, mode 3 the arrows if the text fits and otherwise the
    // text. Mode 4 puts the text out for linear kinds, but both for a radius. In the results 1 is
    // inside and -1 outside.
    struct Case {
        const char* what;
        int fit;
        int subtype;
        double room;
        // NAN serves as the mark because 0 and negative numbers are real positions. It has to be
        // tested with isnan, as NAN is unequal even to itself.
        double userX;  // NAN: the text is not placed by the user
        int forced;
        int text, arrows;
    } cases[] = {
        {"room for all", 0, 0, 10, NAN, 0, 1, 1},
        {"mode 0 tight: both out", 0, 0, 4, NAN, 0, -1, -1},
        {"mode 1 tight: arrows out", 1, 0, 4, NAN, 0, 1, -1},
        {"mode 2 tight: text out", 2, 0, 4, NAN, 0, -1, 1},
        {"mode 3 tight: arrows out", 3, 0, 4, NAN, 0, 1, -1},
        {"mode 4 linear tight: text out", 4, 0, 4, NAN, 0, -1, 1},
        {"mode 4 radius tight: both out", 4, kDimRadius, 4, NAN, 0, -1, -1},
        {"mode 1 arrows only fit: both out", 1, 0, 2.5, NAN, 0, -1, -1},
        {"mode 3 arrows only fit: text out", 3, 0, 2.5, NAN, 0, -1, 1},
        {"nothing fits", 2, 0, 1, NAN, 0, -1, -1},
        {"user text outside, mode 0", 0, 0, 10, -5, 0, -1, -1},
        {"user text outside, mode 3", 3, 0, 10, -5, 0, -1, 1},
        {"user text outside, mode 4 linear", 4, 0, 10, -5, 0, 1, 1},
        {"user text on an end counts as outside", 0, 0, 10, 10, 0, -1, -1},
        {"user text inside", 0, 0, 10, 5, 0, 1, 1},
        {"forced inside keeps the text", 0, 0, 4, NAN, 1, 1, -1},
        {"forced inside only for linear", 0, kDimRadius, 4, NAN, 1, -1, -1},
    };
    // With a text of 3 and two arrows of 1, both together need 5. A room of 10 holds everything, 4
    // holds the text or the arrows but not both, 2.5 holds the arrows alone and 1 holds neither.
    DimPicture().boxLength = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DimVarBytePut(kDimVarFit, c.fit);
        DimVarBytePut(kDimVarTextInside, c.forced);
        // The user-text bit tells the fit to look at the given point. Without it the point passed
        // below is merely a filler of 0, and the modes decide by the room.
        EntityRecord().DimensionFlags =
            static_cast<std::int16_t>(c.subtype | (std::isnan(c.userX) ? 0 : kDimFlagUserText));
        // The interval starts at 0, so the room is also the coordinate of its far end. A user text
        // at 10 in a room of 10 lies exactly on that end and counts as outside, one at 5 is inside
        // and one at -5 is outside.
        DimFitDecide(Point3(std::isnan(c.userX) ? 0.0 : c.userX, 0, 0), 0.0, c.room);
        EXPECT_EQ(c.text, DimWork().textSide);
        EXPECT_EQ(c.arrows, DimWork().arrowSide);
    }
}

// ---- The line with its ends ----

TEST_F(DimPictureTest, LinePiecesAndEndsThroughTheSink) {
    // The axis runs from A at 0 to B at 10 with arrows of 1. Inside arrows shorten the line to
    // 1..9; ticks leave it whole and the extension of 0.25 makes it -0.25..10.25. A text of width
    // 2 starting at 12 outside draws the line on to 14. An inside text of length 2 centred at 5
    // breaks the line from 4 to 6.
    struct Case {
        const char* what;
        int subtype;
        int arrows, text, above;
        double tick, beyond;
        int hide1, hide2, inner;
        std::vector<std::string> lines;  // lines along the axis
        int solids;
        int ticks;  // sloped lines (ticks)
        // Rows that leave the last value out place the text at 12, beyond B. The rows about an
        // inside text that splits or limits the line give 5.
        double textX = 12;
    } cases[] = {
        {"inside, text above: one line, two arrows", 0, 1, 1, 1, 0, 0, 0, 0, 0, {"1..9"}, 2, 0},
        {"ticks run past them by the extension", 0, 1, 1, 1, 0.5, 0.25, 0, 0, 0, {"-0.25..10.25"}, 0, 2},
        {"ticks without the extension when the text is out",
         0,
         1,
         -1,
         1,
         0.5,
         0.25,
         0,
         0,
         0,
         {"0..10", "10..14"},
         0,
         2,
         12},
        {"both halves suppressed: nothing", 0, 1, 1, 1, 0, 0, 1, 1, 0, {}, 0, 0},
        {"first half suppressed: from B to the text, one arrow",
         0,
         1,
         1,
         1,
         0,
         0,
         1,
         0,
         0,
         {"5..9"},
         1,
         0,
         5},
        {"second half suppressed: from A to the text, one arrow",
         0,
         1,
         1,
         1,
         0,
         0,
         0,
         1,
         0,
         {"1..5"},
         1,
         0,
         5},
        {"radius: one arrow, no shortening at the centre",
         kDimRadius,
         1,
         1,
         1,
         0,
         0,
         0,
         0,
         0,
         {"0..9"},
         1,
         0},
        {"diameter outside without the inner line", kDimDiameter, -1, -1, 1, 0, 0, 0, 0, 0, {"11..14"}, 1, 0},
        {"diameter outside with the inner line",
         kDimDiameter,
         -1,
         -1,
         1,
         0,
         0,
         0,
         0,
         1,
         {"-2..-1", "0..10", "11..14"},
         2,
         0},
        {"no side chosen: no ends", 0, 0, 1, 1, 0, 0, 0, 0, 0, {}, 0, 0},
        {"text inside in the line: broken around it", 0, 1, 1, 0, 0, 0, 0, 0, 0, {"1..4", "6..9"}, 2, 0, 5},
    };
    Sink();
    const Point3 a(0, 0, 0);
    const Point3 b(10, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pieces.clear();
        EntityRecord().DimensionFlags = static_cast<std::int16_t>(c.subtype);
        // These working values are normally the outcome of the fit. Setting them directly tests
        // the line drawing by itself, including a side of 0, where no choice was made and no ends
        // are drawn.
        DimWork().arrowSide = static_cast<std::int16_t>(c.arrows);
        DimWork().textSide = static_cast<std::int16_t>(c.text);
        DimWork().aboveLine = static_cast<std::int16_t>(c.above);
        DimVarRealPut(kDimVarTickSize, c.tick);
        DimVarRealPut(kDimVarLineBeyond, c.beyond);
        DimVarBytePut(kDimVarLineHide1, c.hide1);
        DimVarBytePut(kDimVarLineHide2, c.hide2);
        DimVarBytePut(kDimVarLineInside, c.inner);
        DimLayoutTextPoint() = Point3(c.textX, 0, 0);
        DimPicture().textWidth = 2.0;
        // The box length is the gap the text needs in the line, so it is given only for an inside
        // text. An outside text uses textWidth for the line that runs along it.
        DimPicture().boxLength = c.text > 0 ? 2.0 : 0.0;
        Point3 end1;
        Point3 end2;
        // Must come before the drawing call, which takes the two outer ends worked out here. It in
        // turn depends on the sides, variables and text point set above.
        DimComputeLineEnds(&end1, a, b, &end2, 0);
        DimBuildLineWithArrows(end1, a, b, end2, 0);
        EXPECT_EQ(c.lines, LinesOnAxis());
        EXPECT_EQ(c.solids, CountOf(kTypeCodeSolid));
        // Ticks are the lines in these cases whose ends differ in y, so the slope is enough to
        // tell them from the dimension line, which stays on the axis.
        int sloped = 0;
        for (const Piece& p : g_pieces)
            if (p.type == kTypeCodeLine && p.p1.y != p.p2.y) ++sloped;
        EXPECT_EQ(c.ticks, sloped);
    }
}

// A solid arrow points from its corners to the tip; a block arrow is inserted scaled, turned a half turn at
// end 1 and once more for a negative direction.
TEST_F(DimPictureTest, OneArrowAsSolidOrBlock) {
    Sink();
    // The tip is at x = 2 and a length of 1 in the positive direction puts the corners at x = 3,
    // with the half width of 0.25 above and below. The third and fourth points are both the tip,
    // which makes the four-cornered solid a triangle.
    DimArrowAtEnd(Point3(2, 0, 0), 1.0, 0.25, 1.0, 1);
    ASSERT_EQ(1u, g_pieces.size());
    const Piece& s = g_pieces[0];
    EXPECT_EQ(kTypeCodeSolid, s.type);
    EXPECT_DOUBLE_EQ(3.0, s.p1.x);
    EXPECT_DOUBLE_EQ(0.25, s.p1.y);
    EXPECT_DOUBLE_EQ(-0.25, s.p2.y);
    EXPECT_DOUBLE_EQ(2.0, s.p3.x);
    EXPECT_DOUBLE_EQ(2.0, s.p4.x);
    g_pieces.clear();
    DimArrowAtEnd(Point3(2, 0, 0), 0.0, 0.25, 1.0, 1);
    EXPECT_TRUE(g_pieces.empty()) << "no length, no solid";
    DimVarTextPut(kDimVarArrowBlock, "OPEN");
    // End 1 and a negative direction each add half a turn. Together they must give 0 and not a
    // full turn, as the last row expects.
    struct Case {
        int end;
        double direction;
        double rotation;
    } cases[] = {{0, 1.0, 0.0}, {1, 1.0, HalfTurn}, {0, -1.0, HalfTurn}, {1, -1.0, 0.0}};
    for (const Case& c : cases) {
        g_pieces.clear();
        DimArrowAtEnd(Point3(2, 0, 0), 1.0, 0.25, c.direction, c.end);
        ASSERT_EQ(1u, g_pieces.size());
        EXPECT_EQ(kTypeCodeBlockRef, g_pieces[0].type);
        EXPECT_NEAR(c.rotation, g_pieces[0].rotation, 1e-12) << c.end << " " << c.direction;
    }
    g_pieces.clear();
    DimVarTextPut(kDimVarArrowBlock, "NONE");
    DimArrowAtEnd(Point3(2, 0, 0), 1.0, 0.25, 1.0, 0);
    EXPECT_TRUE(g_pieces.empty()) << "the none-arrow draws nothing";
    DimVarTextPut(kDimVarArrowBlock, "OPEN");
    // The length passed below is still 1.0, so the missing insertion shows that a block arrow goes
    // by the arrow size variable, whereas the solid above goes by the length argument.
    DimVarRealPut(kDimVarArrowSize, 0.0);
    DimArrowAtEnd(Point3(2, 0, 0), 1.0, 0.25, 1.0, 0);
    EXPECT_TRUE(g_pieces.empty()) << "a zero arrow size inserts nothing";
}

// Pieces of a picture block sit on layer 0 with the by-block linetype and z at the base; loose pieces take
// linetype 0 and the current elevation; both are turned back by the frame angle.
TEST_F(DimPictureTest, EmittedPiecesTakeTheirTargetsSettings) {
    Sink();
    // Turning (1, 0) by minus a quarter gives (0, -1), which the checks below expect. Both emitted
    // lines are the same, so the differences between them come from the building flag alone.
    DimPicture().frameAngle = QuarterTurn;
    DimPicture().normal = Point3(0, 0, 1);
    DimBlockBuilding() = 1;
    DimLinePieceEmit(Point3(1, 0, 3), Point3(2, 0, 3), 5);
    DimBlockBuilding() = 0;
    DimLinePieceEmit(Point3(1, 0, 3), Point3(2, 0, 3), 5);
    ASSERT_EQ(2u, g_pieces.size());
    EXPECT_EQ(0, g_pieces[0].layer);
    EXPECT_EQ(kDimLinetypeByBlock, g_pieces[0].linetype);
    EXPECT_EQ(0.0, g_pieces[0].p1.z);
    EXPECT_NEAR(0.0, g_pieces[0].p1.x, 1e-12);
    EXPECT_NEAR(-1.0, g_pieces[0].p1.y, 1e-12) << "turned back by minus the frame angle";
    EXPECT_EQ(5, g_pieces[0].colour);
    EXPECT_EQ(kDimLinetypeLoose, g_pieces[1].linetype);
    // The dimension's own fields come back after each piece.
    EXPECT_EQ(kTypeCodeDimension, EntityRecord().TypeCode);
}

TEST_F(DimPictureTest, CentreMarkWithAndWithoutCentreLines) {
    Sink();
    // The sign of the size selects the drawing: 0.5 gives the two lines of the cross, -0.5 adds
    // four centre lines. These begin at 1, twice the mark's size, so a radius of 0.9 has no room
    // for them and one of 1.1 does.
    struct Case {
        double size, radius;
        int lines;
    } cases[] = {{0.5, 10, 2}, {-0.5, 10, 6}, {-0.5, 0.9, 2}, {-0.5, 1.1, 6}};
    for (const Case& c : cases) {
        g_pieces.clear();
        DimVarRealPut(kDimVarCentreSize, c.size);
        DimCentreMark(Point3(0, 0, 0), c.radius);
        EXPECT_EQ(c.lines, CountOf(kTypeCodeLine)) << c.size << " " << c.radius;
    }
    // The mark is |size| each way; the centre lines run from c g to the radius plus c.
    EXPECT_EQ(std::vector<std::string>({"-0.5..0.5", "-1.6..-1", "1..1.6"}), LinesOnAxis());
}

// ---- Small pieces ----

TEST_F(DimPictureTest, VectorsNearlyEqualRelativeToTheLarger) {
    // The difference is judged against the longer vector. At 1e6 a difference of 1e-5 is
    // negligible, while 1e-9 and 2e-9 differ by half although both are tiny. Two zero vectors must
    // count as equal, and zero against 1e-300 must not.
    struct Case {
        double u[2], v[2];
        int equal;
    } cases[] = {
        {{0, 0}, {0, 0}, 1},       {{1, 0}, {1, 0}, 1}, {{1e6, 0}, {1e6 + 1e-5, 0}, 1},
        {{1e-9, 0}, {2e-9, 0}, 0}, {{1, 0}, {0, 1}, 0}, {{0, 0}, {1e-300, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, Vec2NearlyEqualRel(c.u, c.v))
            << c.u[0] << "," << c.u[1] << " " << c.v[0] << "," << c.v[1];
}

// By-block colours take the current entity colour for loose pictures and come back afterwards.
TEST_F(DimPictureTest, ColoursByBlockAreSubstitutedAndRestored) {
    DimVarColourPut(kDimVarLineColour, 0);
    DimVarColourPut(kDimVarExtColour, 5);
    DimVarColourPut(kDimVarTextColour, 0);
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    ASSERT_NE(nullptr, copy);
    // The header value is put back right after the substitution and before any check. The colours
    // that return later must therefore come from the saved copy. The extension line colour of 5 is
    // explicit and stays untouched throughout.
    const auto kept = copy->values[kHeaderPosColor];
    copy->values[kHeaderPosColor] = 3;
    DimColours saved{};
    DimColoursSubstitute(&saved);
    copy->values[kHeaderPosColor] = kept;
    EXPECT_EQ(3, DimVarColour(kDimVarLineColour));
    EXPECT_EQ(5, DimVarColour(kDimVarExtColour));
    EXPECT_EQ(3, DimVarColour(kDimVarTextColour));
    DimColoursRestore(saved);
    EXPECT_EQ(0, DimVarColour(kDimVarLineColour));
    EXPECT_EQ(5, DimVarColour(kDimVarExtColour));
    EXPECT_EQ(0, DimVarColour(kDimVarTextColour));
}

// The text offset is the gap and the clearance; a sloped line with the outside-text flag adds the arrow;
// an aligned text turns it with the line.
TEST_F(DimPictureTest, TextOffsetByFlagSlopeAndAlignment) {
    // A negative gap counts with its magnitude, so 0.5 and the clearance of 2 make 2.5. With the
    // flag set and a slope of 0.3 the arrow of 1 raises it to 3.5, but not at angle 0. An aligned
    // text at a quarter turn has the same 2.5 along y.
    DimVarRealPut(kDimVarTextGap, -0.5);
    DimPicture().clearAlong = 2.0;
    struct Case {
        int outsideFlag, aligned;
        double angle;
        double dx, dy;
    } cases[] = {
        {0, 0, 0.3, 2.5, 0.0},
        {1, 0, 0.0, 2.5, 0.0},
        {1, 0, 0.3, 3.5, 0.0},
        {0, 1, QuarterTurn, 0.0, 2.5},
    };
    for (const Case& c : cases) {
        DimVarBytePut(kDimVarOutsideHorizontal, c.outsideFlag);
        DimPicture().textAligned = static_cast<std::int16_t>(c.aligned);
        // The line angle and the rotation are held separately, so both are set from the same value
        // to keep them in agreement for the row.
        DimWork().lineAngle = c.angle;
        DimRotationSet(c.angle);
        double dx = 0.0;
        double dy = 0.0;
        DimTextOffset(&dx, &dy);
        EXPECT_NEAR(c.dx, dx, 1e-12) << c.outsideFlag << c.aligned << " " << c.angle;
        EXPECT_NEAR(c.dy, dy, 1e-12) << c.outsideFlag << c.aligned << " " << c.angle;
    }
}

// Radius and diameter fit: a text the user put beyond point 15 moves point 10 onto its height; one before
// point 10 answers the other side; without user text the text mode decides.
TEST_F(DimPictureTest, RadiusAndDiameterTextSide) {
    DimPicture().boxLength = 30.0;  // too long to fit: the text goes outside
    // Point 10 (P8) starts at height 0. The text at (20, 3) is beyond 10, so the answer is 0 and
    // P8 rises to 3; the text at (-5, 4) is before 0, so the answer is 1 and P8 moves to 4.
    EntityRecord().DimensionFlags = static_cast<std::int16_t>(kDimRadius | kDimFlagUserText);
    EntityRecord().P8 = Point3(0, 0, 0);
    DimLayoutTextPoint() = Point3(20, 3, 0);
    EXPECT_EQ(0, DimTextSideChoose(0.0, 10.0));
    EXPECT_EQ(-1, DimWork().textSide);
    EXPECT_DOUBLE_EQ(3.0, EntityRecord().P8.y);
    DimLayoutTextPoint() = Point3(-5, 4, 0);
    EXPECT_EQ(1, DimTextSideChoose(0.0, 10.0));
    EXPECT_DOUBLE_EQ(4.0, EntityRecord().P8.y);
    // Without the user-text bit the text point left at (-5, 4) no longer counts: modes 0, 2 and 4
    // answer 0 although the text lies on the other side.
    EntityRecord().DimensionFlags = kDimRadius;
    for (const int mode : {0, 1, 2, 3, 4}) {
        DimVarBytePut(kDimVarTextMode, mode);
        EXPECT_EQ(mode == 1 || mode == 3 ? 1 : 0, DimTextSideChoose(0.0, 10.0)) << mode;
    }
}

// ---- The picture block ----

TEST_F(DimPictureTest, AppendedDimensionsGetNewBlocksAndCommitsRedefineTheirOwn) {
    // New blocks go to the end of the table, so the count before the append is the index the first
    // picture must get.
    const int before = BlockCount();
    RotatedRecord();
    ASSERT_EQ(0, EntityAppendRegenerated());
    // The index and flags are read before BlockPieces is called, because that loads the block's
    // pieces into this same record.
    const int first = EntityRecord().BlockIndex;
    EXPECT_EQ(before, first);
    EXPECT_TRUE(EntityRecord().DimensionFlags & kDimFlagOwnsBlock);
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ('*', BlockName(first)[0]);
    const std::vector<Piece> pieces = BlockPieces(first);
    EXPECT_EQ(2, Count(pieces, kTypeCodeSolid)) << "two arrows";
    EXPECT_EQ(1, Count(pieces, kTypeCodeObjectEntity)) << "the text, a formatted text";
    EXPECT_EQ(3, Count(pieces, kTypeCodePoint)) << "markers of 13, 14 and 10";
    EXPECT_GE(Count(pieces, kTypeCodeLine), 3) << "two extension lines and the dimension line";
    for (const Piece& p : pieces) {
        if (p.type == kTypeCodeObjectEntity) {
            EXPECT_EQ("10.0000", p.text);
        }
        if (p.type == kTypeCodeLine || p.type == kTypeCodeSolid) {
            EXPECT_EQ(0, p.layer);
        }
    }
    // A second dimension gets a block of its own.
    RotatedRecord();
    ASSERT_EQ(0, EntityAppendRegenerated());
    EXPECT_EQ(first + 1, EntityRecord().BlockIndex);
    IgnoreResult(CurrentObjectRelease());
    // A commit of a changed first dimension redefines its block.
    EntityReaderRewind();
    ASSERT_EQ(0, EntityReadNext());
    ASSERT_EQ(kTypeCodeDimension, EntityRecord().TypeCode);
    ASSERT_EQ(first, EntityRecord().BlockIndex);
    // Both the second origin and the line's point move to x = 20, so the measured value changes
    // from 10 to 20 and the text of the redefined block shows which picture it holds.
    EntityRecord().P6 = Point3(20, 0, 0);
    EntityRecord().P8 = Point3(20, 5, 0);
    ASSERT_EQ(0, CurrentEntityCommit());
    EXPECT_EQ(first, EntityRecord().BlockIndex);
    IgnoreResult(CurrentObjectRelease());
    // Two dimensions account for two blocks. A third would mean that the commit had made a new
    // picture instead of redefining the one the dimension owns.
    EXPECT_EQ(before + 2, BlockCount());
    bool found = false;
    for (const Piece& p : BlockPieces(first))
        if (p.type == kTypeCodeObjectEntity) found = p.text == "20.0000";
    EXPECT_TRUE(found) << "the redefined picture measures 20";
}

// A preview draws no block and leaves the record's block index; no undo record is written.
TEST_F(DimPictureTest, APreviewWritesNothing) {
    RotatedRecord();
    // A conspicuous index that the rebuild must leave alone; a picture written to a block would
    // replace it with that block's index.
    EntityRecord().BlockIndex = 7;
    const int before = BlockCount();
    Sink();
    DimPicture().preview = 1;
    const int undo = UndoStateGet();
    EXPECT_EQ(0, DimPictureRebuild());
    EXPECT_EQ(before, BlockCount());
    EXPECT_EQ(7, EntityRecord().BlockIndex);
    EXPECT_EQ(undo, UndoStateGet());
    EXPECT_EQ(2, CountOf(kTypeCodeSolid)) << "the preview drew the pieces";
    for (const Piece& p : g_pieces) EXPECT_EQ(kDimLinetypeLoose, p.linetype);
}

// A picture block that cannot be made (here another block is still being defined) leaves the dimension
// without a picture, says so, and leaves no block behind.
TEST_F(DimPictureTest, APictureThatCannotBeMadeLeavesNoHalfBlock) {
    RotatedRecord();
    const int before = BlockCount();
    // An owner in the block target is how a definition in progress looks to the picture code, so
    // the rebuild finds the place taken and answers 1.
    BlockTarget().OwnerId = ModelSpaceId();
    std::string said;
    {
        // The capture ends with this scope, so the text is copied out while the object is alive.
        ConsoleCapture console;
        EXPECT_EQ(1, DimPictureRebuild());
        said = console.Text();
    }
    // TearDown does not reset the block target, so it is put back here. The checks above are
    // EXPECT and do not leave the test early, which makes sure this line is reached.
    BlockTarget() = AppendTarget{};
    EXPECT_EQ(before, BlockCount());
    EXPECT_EQ(-1, EntityRecord().BlockIndex);
    EXPECT_FALSE(EntityRecord().DimensionFlags & kDimFlagOwnsBlock);
    EXPECT_NE(std::string::npos, said.find("picture could not be made")) << said;
}

// Overrides in the extended data are drawn; the current variables are as they were afterwards; a built-in
// arrow named by an override is made before the picture.
TEST_F(DimPictureTest, OverridesAreDrawnAndTheCurrentVariablesStay) {
    RotatedRecord();
    ExtDataListInit(&EntityRecord().ExtData);
    // The order carries the test: the variables are changed, the changes are written to the
    // record's extended data against style 0, and then the style is loaded again. After that the
    // colour and arrow name live in the extended data and no longer in the current variables.
    DimVarColourPut(kDimVarLineColour, 3);
    DimVarTextPut(kDimVarArrowBlock, "HOLLOW");
    DimOverridesWrite(0, &EntityRecord().ExtData);
    ASSERT_EQ(kStatusOk, DimStyleLoad(0));
    static LegacyTableEntry before;
    // The whole entry is compared byte by byte afterwards, so a variable that the drawing of the
    // overrides failed to put back shows up whichever one it is.
    std::memcpy(&before, &CurrentDimVars(), sizeof before);
    EXPECT_LT(DimBlockIndex("HOLLOW"), 0);
    ASSERT_EQ(0, EntityAppendRegenerated());
    const int block = EntityRecord().BlockIndex;
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ(0, std::memcmp(&before, &CurrentDimVars(), sizeof before));
    EXPECT_GE(DimBlockIndex("HOLLOW"), 0) << "the arrow's block was made";
    const std::vector<Piece> pieces = BlockPieces(block);
    EXPECT_EQ(2, Count(pieces, kTypeCodeBlockRef)) << "the arrows are the block";
    EXPECT_EQ(0, Count(pieces, kTypeCodeSolid));
    // The dimension line is picked out by both ends lying at y = 5; the extension lines run
    // towards the origins at y = 0 and do not match.
    bool lineColoured = false;
    for (const Piece& p : pieces)
        if (p.type == kTypeCodeLine && p.p1.y == 5.0 && p.p2.y == 5.0) lineColoured = p.colour == 3;
    EXPECT_TRUE(lineColoured) << "the dimension line takes the override's colour";
}

// Every kind draws a picture with its markers.
TEST_F(DimPictureTest, EveryKindDrawsItsPicture) {
    // The marker count follows the number of definition points: two for radius and diameter, three
    // for linear and ordinate, four for the vertex form of the angular kind and five for two lines
    // with their arc point.
    struct Case {
        const char* what;
        int subtype;
        int markers;
        int texts;
    } cases[] = {
        {"rotated", kDimRotated, 3, 1},
        {"aligned", kDimAligned, 3, 1},
        {"angular lines", kDimAngular2Line, 5, 1},
        {"diameter", kDimDiameter, 2, 1},
        {"radius", kDimRadius, 2, 1},
        {"angular points", kDimAngular3Point, 4, 1},
        {"ordinate", kDimOrdinate, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityNewOfType(kTypeCodeDimension);
        LegacyEntityRecord& r = EntityRecord();
        r.DimensionFlags = static_cast<std::int16_t>(c.subtype);
        r.DimStyleIndex = 0;
        r.BlockIndex = -1;
        // The same fields mean different points by kind. P7 is the first point of the second line
        // for two lines, the vertex for three points and the point on the curve for radius and
        // diameter. Both angular cases describe a right angle at the origin.
        switch (c.subtype) {
            case kDimAngular2Line:
                r.P5 = Point3(1, 0, 0);
                r.P6 = Point3(5, 0, 0);
                r.P7 = Point3(0, 1, 0);
                r.P8 = Point3(0, 5, 0);
                r.ArcPoint = Point3(4, 4, 0);
                break;
            case kDimAngular3Point:
                r.P5 = Point3(5, 0, 0);
                r.P6 = Point3(0, 5, 0);
                r.P7 = Point3(0, 0, 0);
                r.P8 = Point3(4, 4, 0);
                break;
            case kDimDiameter:
            case kDimRadius:
                r.P7 = Point3(10, 0, 0);
                // Both describe a circle of radius 10 about the origin: P8 is the centre for a
                // radius and the opposite point of the curve for a diameter.
                r.P8 = Point3(c.subtype == kDimRadius ? 0 : -10, 0, 0);
                break;
            default:
                r.P5 = Point3(0, 0, 0);
                r.P6 = Point3(10, 0, 0);
                r.P8 = Point3(10, 5, 0);
                break;
        }
        ASSERT_EQ(0, EntityAppendRegenerated());
        const int block = EntityRecord().BlockIndex;
        IgnoreResult(CurrentObjectRelease());
        ASSERT_GE(block, 0);
        const std::vector<Piece> pieces = BlockPieces(block);
        EXPECT_EQ(c.markers, Count(pieces, kTypeCodePoint));
        EXPECT_EQ(c.texts, Count(pieces, kTypeCodeObjectEntity));
        // Lines and arcs are added up because an angular dimension has an arc where the others
        // have a straight dimension line.
        EXPECT_GE(Count(pieces, kTypeCodeLine) + Count(pieces, kTypeCodeArc), 1);
    }
}

// ---- Through the programming interface, saved and reopened ----

// A dimension of each kind appended through the current-entity record, as the commands append them.
void AppendKind(int kind) {
    // The helper fills the current record, the append stores it with its picture, and the release
    // frees the record for the next kind.
    DimensionRecordOfKind(kind);
    EXPECT_EQ(0, EntityAppendRegenerated());
    IgnoreResult(CurrentObjectRelease());
}

// Per dimension of the drawing, in order: its kind, its block's name and its pieces (type and first point,
// rounded).
std::vector<std::string> PictureSignatures() {
    // The dimensions are listed completely before any block is opened, since loading the pieces
    // overwrites the record that this loop reads from.
    std::vector<std::pair<int, int>> dims;
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeDimension)
            dims.emplace_back(EntityRecord().DimensionFlags & 0x0F, EntityRecord().BlockIndex);
    std::vector<std::string> out;
    for (const auto& [kind, block] : dims) {
        std::string s = std::to_string(kind) + ":";
        // A missing block or record becomes text in the signature instead of being skipped, so the
        // number of entries still equals the number of dimensions. The test of the seven kinds
        // searches for "no " to find such entries.
        if (block < 0) {
            out.push_back(s + "no block");
            continue;
        }
        ObjectId id = kNullObjectId;
        ObjectIdFromIndex(&id, block, kLegacyKindBlock, CurrentDatabaseWrapper());
        ApiObject* owner = nullptr;
        if (ObjectLoad(ObjectIdToNode(id), &owner) != kStatusOk || !owner) {
            out.push_back(s + "no record");
            continue;
        }
        const EntityContainer* list = ObjectImpl(owner)->EntityList();
        std::vector<ObjectId> ids;
        EntityReader reader{};
        if (list) {
            EntityReaderStart(&reader, list);
            for (ObjectId e = EntityReaderStep(&reader, list, 0, 1); e;
                 e = EntityReaderStep(&reader, list, 0, 1))
                ids.push_back(e);
        }
        for (const ObjectId e : ids) {
            if (EntityLoadById(e) != 0) continue;
            const LegacyEntityRecord& r = EntityRecord();
            Point3 location;
            if (ApiMText* text = TextObjectOf(r)) ApiMTextGetLocation(text, &location);
            // The characteristic point depends on the type: the object's place for a formatted
            // text, the text point for a plain text, the centre for an arc and P1 for the rest.
            // Three decimals keep storage noise from making two equal pictures look different.
            const Point3& p = TextObjectOf(r)              ? location
                              : r.TypeCode == kTypeCodeText ? r.TextPoint
                              : r.TypeCode == kTypeCodeArc  ? r.Center
                                                            : r.P1;
            char text[96];
            // + 0.0: a negative zero reads as zero.
            std::snprintf(text, sizeof text, " %d(%.3f,%.3f)", static_cast<int>(r.TypeCode), p.x + 0.0,
                          p.y + 0.0);
            s += text;
        }
        IgnoreResult(CurrentObjectRelease());
        out.push_back(s);
    }
    return out;
}

class DimPictureDrawingTest : public HeadlessSession {};

TEST_F(DimPictureDrawingTest, TheSevenKindsSurviveSaveAndReopen) {
    const std::string plan = MakeDrawing("kinds");
    std::vector<std::vector<std::string>> seen;
    int calls = 0;
    Probe(kCmdStatus, [&](const char*) {
        // The probe serves both sessions. It makes the dimensions on its first call only, so the
        // second call reads what came back from the saved drawing. The loop relies on the seven
        // kinds having consecutive values.
        if (calls++ == 0) {
            for (int kind = kDimRotated; kind <= kDimOrdinate; ++kind) AppendKind(kind);
        }
        seen.push_back(PictureSignatures());
        return kCommandDone;
    });
    // END saves the drawing on leaving, which the second run depends on; that one leaves with
    // QUIT, as it has nothing to keep.
    EXPECT_EQ(0, Run(plan, Script("STATUS\nEND\n"))) << Output();
    ASSERT_EQ(1u, seen.size()) << Output();
    ASSERT_EQ(7u, seen[0].size());
    for (const std::string& s : seen[0]) {
        EXPECT_EQ(std::string::npos, s.find("no ")) << s;
        EXPECT_NE(std::string::npos, s.find(" 2(")) << "markers: " << s;
    }
    // Reopened: the same blocks with the same pieces.
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "again"))) << Output();
    ASSERT_EQ(2u, seen.size()) << Output();
    EXPECT_EQ(seen[0], seen[1]);
}

// Moving a dimension through the programming interface rebuilds its picture: the same block, its pieces moved
// with it.
TEST_F(DimPictureDrawingTest, TransformingADimensionRebuildsItsPicture) {
    const std::string plan = MakeDrawing("moved");
    std::vector<std::vector<std::string>> seen;
    Probe(kCmdStatus, [&](const char*) {
        AppendKind(kDimRadius);
        seen.push_back(PictureSignatures());
        EntityReaderRewind();
        EXPECT_EQ(0, EntityReadNext());
        // The id is taken while the record still holds the entity. The record then lets go of it
        // before the same object is opened for writing below.
        const ObjectId id = CurrentEntityId();
        IgnoreResult(CurrentObjectRelease());
        ApiObject* open = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForWrite, 0));
        const Vector3 by(100, 0, 0);
        Matrix44 move;
        Matrix44Translation(&by, &move);
        EXPECT_EQ(kStatusOk, ApiEntityTransformBy(static_cast<ApiEntity*>(open), move));
        EXPECT_EQ(kStatusOk, ObjectClose(open));
        // Taken after the close, so the signature shows the picture as the finished edit left it
        // in the drawing.
        seen.push_back(PictureSignatures());
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n"))) << Output();
    ASSERT_EQ(2u, seen.size()) << Output();
    ASSERT_EQ(1u, seen[0].size());
    ASSERT_EQ(1u, seen[1].size());
    EXPECT_NE(seen[0][0], seen[1][0]);
    // Every piece moved by 100 along x: the first piece's x grew by 100.
    auto firstX = [](const std::string& s) {
        // Reads the number after the first bracket; stod stops at the comma. For "
        // 2(10.000,0.000)" it gives 10. A signature without pieces gives 0, and two such would
        // fail the comparison, since 0 + 100 is not 0.
        const std::size_t at = s.find('(');
        return at == std::string::npos ? 0.0 : std::stod(s.substr(at + 1));
    };
    EXPECT_NEAR(firstX(seen[0][0]) + 100.0, firstX(seen[1][0]), 1e-6) << seen[0][0] << "\n" << seen[1][0];
}

}  // namespace dim_picture_test
}  // namespace drafter

namespace drafter {
namespace dim_picture_test {

// The texts of the first dimension's picture block.
std::vector<std::string> PictureTexts() {
    std::vector<std::string> out;
    EntityReaderRewind();
    int block = -1;
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeDimension) {
            // The walk stops at the first dimension with the record still loaded, hence the
            // release after the loop. Without a dimension the index stays -1 and the result is
            // empty.
            block = EntityRecord().BlockIndex;
            break;
        }
    IgnoreResult(CurrentObjectRelease());
    ObjectId id = kNullObjectId;
    ObjectIdFromIndex(&id, block, kLegacyKindBlock, CurrentDatabaseWrapper());
    ApiObject* owner = nullptr;
    if (block < 0 || ObjectLoad(ObjectIdToNode(id), &owner) != kStatusOk || !owner) return out;
    std::vector<ObjectId> ids;
    if (const EntityContainer* list = ObjectImpl(owner)->EntityList()) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId e = EntityReaderStep(&reader, list, 0, 1); e; e = EntityReaderStep(&reader, list, 0, 1))
            ids.push_back(e);
    }
    // Other pieces of the picture are passed over, and a text without contents is kept as an empty
    // string so that the number of texts stays right.
    for (const ObjectId e : ids)
        if (EntityLoadById(e) == 0)
            if (ApiMText* text = TextObjectOf(EntityRecord()))
                out.push_back(ApiMTextGetContents(text) ? ApiMTextGetContents(text) : "");
    IgnoreResult(CurrentObjectRelease());
    return out;
}

// A new text given to a dimension through the programming interface is drawn when it is closed, though none
// of its points moved (the close right after the picture was built keeps that picture).
TEST_F(DimPictureDrawingTest, ANewTextAloneRebuildsThePicture) {
    const std::string plan = MakeDrawing("texted");
    std::vector<std::vector<std::string>> seen;
    Probe(kCmdStatus, [&](const char*) {
        AppendKind(kDimRotated);
        seen.push_back(PictureTexts());
        EntityReaderRewind();
        EXPECT_EQ(0, EntityReadNext());
        const ObjectId id = CurrentEntityId();
        IgnoreResult(CurrentObjectRelease());
        ApiObject* open = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForWrite, 0));
        EntityDimensionImpl* dim = EntityDimensionImplOf(ObjectImpl(open));
        EXPECT_NE(nullptr, dim);
        // EXPECT lets the probe go on after a failure, and ASSERT cannot be used in a lambda that
        // returns a value, so the pointer is tested again before it is used. The object is closed
        // in either case.
        if (dim) {
            EXPECT_EQ(kStatusOk, dim->DimSetText("<> wide"));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(open));
        seen.push_back(PictureTexts());
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n"))) << Output();
    ASSERT_EQ(2u, seen.size()) << Output();
    ASSERT_EQ(1u, seen[0].size());
    ASSERT_EQ(1u, seen[1].size());
    // The "<>" in the new text stands for the measured value, so the redrawn text must be the
    // earlier one followed by " wide". Comparing with the first picture avoids fixing the number's
    // format here.
    EXPECT_EQ(seen[0][0] + " wide", seen[1][0]);
}

}  // namespace dim_picture_test
}  // namespace drafter
