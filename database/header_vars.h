// The header-variable block of a database.
//
// Every DatabaseImpl owns one HeaderVars: the drawing-wide settings, made with a new drawing's defaults by
// HeaderVarsInit and read from the header section of a drawing file by HeaderVarsRead. The section is
// framed as every section of the drawing file is (section_frame.h: sentinel, length, body, CRC,
// complemented sentinel); SectionLoad reads such a frame into an object reader, checking the sentinel (66)
// and the CRC (65).
//
// Filed order of the body (each value with the object reader's packed operations):
//   four reals; four texts; a date (day number, milliseconds); a colour; an id (hard pointer: the current
//   record of a table); 26 flags (bools); 31 16-bit values; 21 reals; a text; four dates; a colour; the
//   handle seed; five hard-pointer ids (current layer, text style, linetype, dimension style, multiline
//   style); two space-settings blocks; the dimension-variable block; ten hard-owner table ids (block,
//   layer, text style, linetype, view, coordinate system, viewport, application id, dimension style,
//   viewport number); two hard-pointer ids and one hard-owner id (two dictionaries and the root
//   dictionary); five hard-pointer ids (the space block records at table positions -2 and -3; the by-layer,
//   by-block and continuous linetypes).
// The first failing read stops; the fields read before it keep their new values.
//
// The header also keeps, unfiled, the database's current-record id and twenty words of runtime state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/color_value.h"
#include "database/date_value.h"
#include "database/dim_vars.h"
#include "database/section_frame.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;
class DatabaseImpl;
class FilerBase;
class ObjectReader;

// ---- Constants ---------------------------------------------------------------------------------------

// The header section's sentinel (written in every drawing file: never change).
inline constexpr std::uint8_t kHeaderSectionSentinel[kSectionSentinelSize] = {
    0xA7, 0x3C, 0x51, 0xE8, 0x0D, 0x96, 0x4B, 0x2F, 0xC3, 0x78, 0x14, 0xBD, 0x62, 0x09, 0xF5, 0x8E};

// The model-wide reals of the defaults: K0 and K1 are 0 and 1; K2 the text height, K3 and K4 two small
// lengths, K5 the first unit length.
constexpr double kHeaderRealK0 = 0.0;
constexpr double kHeaderRealK1 = 1.0;
constexpr double kHeaderRealK2 = 0.2;
constexpr double kHeaderRealK3 = 0.05;
constexpr double kHeaderRealK4 = 0.5;
constexpr double kHeaderRealK5 = 12.0;
// The five further reals of field 13.
inline constexpr double kHeaderFurtherReals[5] = {0.0, 1.0, 0.25, 1.0, 0.0};
// The two fixed default texts.
inline constexpr const char* kHeaderDefaultText = "drafter";
inline constexpr const char* kHeaderSecondDefaultText = ".";

// Counts of the header's fields (filed counts: never change).
constexpr int kHeaderFlagCount = 26;
constexpr int kHeaderShortCount = 31;
constexpr int kHeaderRealCount = 21;
constexpr int kHeaderTableIdCount = 11;
// The slot of the current-record id among the table ids (not filed).
constexpr int kHeaderCurrentRecordSlot = 5;

// A space-settings block (two per header).
struct HeaderViewBlock {
    Point3 points[3];
    Point2 planePoints[2];
    double real;
    Point3 origin;
    Vector3 axes[2];
    ObjectId ucsId;
};

// ---- HeaderVars ----------------------------------------------------------------------------------------

class HeaderVars : public ObjectBase {
public:
    // HeaderVarsInit: every field at a new drawing's default.
    explicit HeaderVars(DatabaseImpl* database);
    // HeaderVarsDestroy: frees the texts, releases the dimension variables, the colours and the dates.
    ~HeaderVars() override;
    HeaderVars(const HeaderVars&) = delete;
    HeaderVars& operator=(const HeaderVars&) = delete;

    DatabaseImpl* Database() const { return database; }

    // 1-2. The owning database.
    DatabaseImpl* database;
    // 3-5.
    std::int16_t formatValue = 19;
    std::int16_t codePage = 0;
    std::int32_t word = 0;
    std::int16_t pairShorts[2] = {5, 1};
    // 6-10 (positions 1 to 11).
    double unitReals[4] = {kHeaderRealK5, kHeaderRealK1, kHeaderRealK1, kHeaderRealK1};
    char* texts[4] = {nullptr, nullptr, nullptr, nullptr};
    ApiDate date;
    ColorValue color;
    ObjectId tableCurrentId = kNullObjectId;
    // 11-13 (positions 12 to 89).
    std::int32_t flags[kHeaderFlagCount];
    std::int16_t shorts[kHeaderShortCount];
    double reals[kHeaderRealCount];
    // 14-17 (positions 90 to 96).
    char* text = nullptr;
    ApiDate dates[4];
    ColorValue secondColor;
    Handle64 handleSeed{};
    // 18 (positions 97 to 101).
    ObjectId currentIds[5] = {};
    // 19: the ten table ids of positions 105 to 114 with the current-record id in slot 5.
    ObjectId tableIds[kHeaderTableIdCount] = {};
    // 20 (positions 115 to 117): two dictionaries and the root dictionary.
    ObjectId dictionaryIds[3] = {};
    // 21: runtime state, not filed.
    std::int32_t runtime[20] = {};
    // 22-23 (positions 102 to 104).
    HeaderViewBlock views[2];
    DimVars dimVars;
    // 24 (positions 118 to 122).
    ObjectId specialIds[5] = {};
    std::int32_t specialWords[5] = {};
};

// The defaults of the 26 flags and the 31 16-bit values (fixed).
extern const std::int32_t kHeaderFlagDefaults[kHeaderFlagCount];
extern const std::int16_t kHeaderShortDefaults[kHeaderShortCount];

// The slot of the table of a record kind in tableIds (-1 for kind 4, never filed, and for other kinds).
int HeaderTableSlot(int kind);

// The handle seed.
void HeaderVarsGetHandleSeed(const HeaderVars* header, Handle64* out);
int HeaderVarsSetHandleSeed(HeaderVars* header, Handle64 value);
// The ids of a table kind (1..11 but 4) and of the named-object (root) dictionary; the current-record id.
ObjectId* HeaderVarsGetTableId(const HeaderVars* header, int kind, ObjectId* out);
ObjectId* HeaderVarsGetRootDictionaryId(const HeaderVars* header, ObjectId* out);
ObjectId* HeaderVarsGetCurrentId(const HeaderVars* header, ObjectId* out);
// Stores the current-record id: of the public object when given (35 when it belongs to another
// database), else of the id (15 for the null id, 35 when its node belongs to another database). The
// command layer's copy follows for the current drawing's database (hook below).
int HeaderVarsSetCurrentId(HeaderVars* header, ObjectId id, ApiObject* object);

// Told the new current-record id of the current drawing's database (the command layer's copy).
using HeaderCurrentIdHook = void (*)(ObjectId id);
HeaderCurrentIdHook HeaderCurrentIdHookSet(HeaderCurrentIdHook hook);

// Reads a space-settings block → the filer's status.
int HeaderViewBlockRead(HeaderViewBlock* block, FilerBase* filer);
// Reads the header section at the filer's position → status (see the head of this file).
int HeaderVarsRead(HeaderVars* header, FilerBase* filer);

// Loads one framed section from the filer into the reader (appended to its stream): the sentinel (66
// when it differs), the 32-bit length, the body, with withCrc the CRC word (65 when checkCrc is set and
// it differs), the complemented sentinel (66). → 0 or the failing status (the filer's for a short read).
int SectionLoad(ObjectReader* reader, FilerBase* filer, const std::uint8_t sentinel[kSectionSentinelSize],
                int withCrc, int checkCrc);

}  // namespace drafter
