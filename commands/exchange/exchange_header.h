// The header section of the tagged interchange file (.dfi): the drawing's header variables by name.
//
// Every variable is one row of kExchangeHeaderTable: its name (written under group 9), the header position
// it stands for (the accessors by position of database/tables/header_vars.h) and its kind, which decides
// the groups of its value. The export writes the rows in table order; the import collects the section's
// variables first (the old drawing is still current then) and applies them to the new drawing once its
// tables are in (a variable that names a record needs them):
//
//   ExchangeHeaderWrite(writer, header, places);             // the variables, after (0 start, 2 name)
//   ExchangeHeaderValues values;
//   const char* error = ExchangeHeaderRead(reader, &values);  // up to the section end; null or a reason
//   ... the new drawing, its tables and entities ...
//   error = ExchangeHeaderComplete(values, header);           // null or a reason
//
// A variable whose name the table does not know is passed over (a file of a later version may have more);
// a file of another version, or one without a handle seed, is refused with a reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

class ExchangeStreamReader;
class HeaderVars;
struct ExchangeWriterInterface;

// ---- The table ---------------------------------------------------------------------------------------------

// How a variable's value goes to the file (interchange format: never change a kind's groups).
enum ExchangeHeaderKind : int {
    kExchangeHeaderVersion = 0,    // 1: the format's version text
    kExchangeHeaderReal = 1,       // 40
    kExchangeHeaderInt = 2,        // 70 (flags and 16-bit values)
    kExchangeHeaderText = 3,       // 1
    kExchangeHeaderDate = 4,       // 90 day number, 91 milliseconds
    kExchangeHeaderColor = 5,      // 62
    kExchangeHeaderSeed = 6,       // 5: the next handle in hexadecimal
    kExchangeHeaderCurrent = 7,    // 2: the name of the current record of a table
    kExchangeHeaderSpacePoint = 8, // 10, 20, 30 (index: which of the space block's three points)
    kExchangeHeaderSpacePlane = 9, // 10, 20 (index: which of its two plane points)
    kExchangeHeaderSpaceReal = 10, // 40
    kExchangeHeaderUcsVector = 11, // 10, 20, 30 at 16 places (index: 0 origin, 1 x axis, 2 y axis)
    kExchangeHeaderUcsName = 12,   // 2: the space's coordinate system by name
    kExchangeHeaderDimInt = 13,    // 70 (index: the dimension variable's code)
    kExchangeHeaderDimReal = 14,   // 40
    kExchangeHeaderDimText = 15,   // 1
    kExchangeHeaderDimColor = 16,  // 62
    kExchangeHeaderDimStyle = 17,  // 7: the dimension text style by name
    kExchangeHeaderTableHandle = 18,  // 5: the handle of a table the tables section does not carry
};

struct ExchangeHeaderVar {
    std::string name;
    int position;  // the header position (1 to 127), or 0 for the version
    int kind;      // ExchangeHeaderKind
    int index;     // the space (0 model, 1 paper) for the space kinds; the dimension code; else 0
    int part;      // the space kinds: which point or vector
};

// The table in writing order (built once).
const std::vector<ExchangeHeaderVar>& ExchangeHeaderTable();
// The row of a name, null when the table does not know it.
const ExchangeHeaderVar* ExchangeHeaderFind(const char* name);

// The version text written under the version variable (interchange format: a new text for a file the
// readers of this one cannot read).
inline constexpr const char* kExchangeHeaderVersionText = "DFI1";
// The group code of a variable's name.
constexpr int kExchangeHeaderNameCode = 9;
// The places of the coordinate-system vectors in the text form.
constexpr int kExchangeHeaderVectorPlaces = 16;

// ---- Writing -----------------------------------------------------------------------------------------------

// The variables of the header in table order; breakPoll (may be null) is asked before each variable and a
// non-zero answer stops the writer → 0, or -1 after a break or a failed output.
int ExchangeHeaderWrite(const ExchangeWriterInterface* out, const HeaderVars* header, int (*breakPoll)());

// ---- Reading ------------------------------------------------------------------------------------------------

// One variable as read: its name and its groups.
struct ExchangeHeaderGroup {
    int code;
    std::string text;
    double real;
    std::int32_t integer;
};
struct ExchangeHeaderValue {
    std::string name;
    std::vector<ExchangeHeaderGroup> groups;
};
struct ExchangeHeaderValues {
    std::vector<ExchangeHeaderValue> values;
    // The handle seed (8 bytes, most significant first) and whether the file gave one.
    std::uint8_t seed[8] = {};
    int hasSeed = 0;
    std::string seedText;
    // The handles of the two tables the tables section does not carry (the fourth kind, the viewport
    // numbers), so that the new drawing makes them under the same handles; zero when not given.
    std::uint8_t fourthTable[8] = {};
    std::uint8_t numberTable[8] = {};
};

// Reads the section's variables (after its name) up to its end → null, or the reason it is refused (the
// message text of (158, n): a group that cannot be read, a value before the first name, another version,
// no handle seed). A seed that is not hexadecimal is not refused here: hasSeed stays 0 and seedText holds
// it (the import reports it with its own message).
const char* ExchangeHeaderRead(ExchangeStreamReader* reader, ExchangeHeaderValues* out);

// Applies what was read to the header (its database need not be current): each known variable through
// its setter; a value the setter refuses is passed over; names of records are looked up in the header's
// database → null, or a reason.
const char* ExchangeHeaderComplete(const ExchangeHeaderValues& values, HeaderVars* header);

// The pairs of separate header values that also form a point: this header keeps each such value once,
// as a point of its space-settings blocks, so there is nothing to copy either way (the pair table is
// empty); both are kept for the callers of the export and import.
constexpr int kHeaderPairCount = 0;
void HeaderPairsPack();
void HeaderPairsUnpack();

}  // namespace drafter
