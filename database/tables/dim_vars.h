// The dimension-variable block.
//
// A DimVars block holds the 55 settings every dimension is drawn with: flags, small byte values, 16-bit
// values, the dimension text style, reals, texts and colours. Dimension-style records keep one each and
// the header variables keep the drawing's current one. The block is a plain value: DimVarsInit fills it
// with its defaults from message group 119, DimVarsDestroy frees its texts and colours, and the owner's
// filing calls DimVarsReadBinary / DimVarsWriteBinary and DimVarsWriteTagged.
//
// Each field is named after its group code (code71, code40, ...). The block keeps them by type, in arrays
// whose order is the record order, which is also the binary order:
//   flags:  code71 code72 code73 code74 code75 code76 code170 code172 code173 code174 code175 |
//           code281 code282 | code288
//   bytes:  code171 code78 | code283 code280 code287 | code284 code285 code286 code77
//   shorts: code270 code275 code271 code272 code273 code274
//   code340 (the text style)
//   reals:  code40 .. code48, code140 .. code145, code146, code147
//   texts:  code3 code4 (121 bytes each), code5 code6 code7 (257 bytes each)
//   colors: code176 code177 code178
// Binary: 11 flags, 2 bytes, 2 flags, 3 bytes, 1 flag, 4 bytes, 6 shorts, the id, 17 reals, 5 texts, 3
// colours. kDimVarsFields describes every field (code, type, place, default message) in record order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/color_value.h"
#include "foundation/object_id.h"

namespace drafter {

class FilerBase;
class FilerStub;

// Field counts of the block (written in every drawing file: never change).
constexpr int kDimVarsFlagCount = 14;
constexpr int kDimVarsByteCount = 9;
constexpr int kDimVarsShortCount = 6;
constexpr int kDimVarsRealCount = 17;
constexpr int kDimVarsTextCount = 5;
constexpr int kDimVarsColorCount = 3;
constexpr int kDimVarsFieldCount = 55;
// Buffer sizes of the texts, terminating zero included: codes 3 and 4, codes 5 to 7.
constexpr int kDimVarsShortTextSize = 121;
constexpr int kDimVarsLongTextSize = 257;

// The message group of the defaults (data/messages/0119_dimension_defaults.txt).
constexpr int kDimVarsMessageGroup = 119;

struct DimVars {
    std::int32_t flags[kDimVarsFlagCount];  // bool32: 0 or 1
    std::uint8_t bytes[kDimVarsByteCount];  // code171, code78 and code77 hold signed values
    std::int16_t shorts[kDimVarsShortCount];
    ObjectId textStyleId;  // code340
    double reals[kDimVarsRealCount];
    char* texts[kDimVarsTextCount];  // owned (MemAlloc), null for none
    ColorValue colors[kDimVarsColorCount];
};

// ---- The field table ---------------------------------------------------------------------------------

enum DimVarsType : int {
    kDimVarsBool = 0,        // flags[]
    kDimVarsSignedByte = 1,  // bytes[], sign-extended in the tagged form
    kDimVarsByte = 2,        // bytes[]
    kDimVarsShort = 3,       // shorts[]
    kDimVarsId = 4,          // textStyleId
    kDimVarsReal = 5,        // reals[]
    kDimVarsText = 6,        // texts[]
    kDimVarsColor = 7,       // colors[]
};

struct DimVarsField {
    std::int16_t code;      // the group code the field is named after
    std::int16_t type;      // DimVarsType
    std::int16_t index;     // the place in the type's array
    std::int16_t item;      // its default: message (119, item); 0 for none
    std::int16_t capacity;  // texts: the buffer size in bytes, terminating zero included
};

// The 55 fields in record order.
extern const DimVarsField kDimVarsFields[kDimVarsFieldCount];
// The field of a group code, null for a code the block does not have.
const DimVarsField* DimVarsFieldOfCode(int code);

// ---- Operations --------------------------------------------------------------------------------------

// Fills every field from message group 119 (a missing or empty message leaves 0, an empty text or index
// 0): code340 null, the colours index 0; the reals, bytes, booleans (1 when the parsed integer's low byte
// is not 0), texts (cut to their capacity), colours, shorts; code340 null again. The previous contents are
// not released. A text buffer that cannot be allocated is a fatal report.
void DimVarsInit(DimVars* block);
// Frees the five texts and releases the three colours (178, 177, 176); the texts are left null.
void DimVarsDestroy(DimVars* block);
// The name the header and record code use.
inline void DimVarsRelease(DimVars* block) {
    DimVarsDestroy(block);
}
// The names the session's default handling uses: the block's constructor (→ the block) and destructor.
inline DimVars* DimVarsBlockInit(DimVars* block) {
    DimVarsInit(block);
    return block;
}
inline void DimVarsBlockDestroy(DimVars* block) {
    DimVarsDestroy(block);
}

// Writes the fields in record order: bool32 through the filer's bool, bytes, 16-bit values, the id as a
// hard pointer, reals, texts (null as empty), then the colours, of which the first failing one ends the
// write with its status; otherwise the filer's status.
int DimVarsWriteBinary(const DimVars* block, FilerBase* filer);
// Reads what DimVarsWriteBinary writes; texts replace the old ones. The first colour read that fails ends
// the read with its status; otherwise the filer's status.
int DimVarsReadBinary(DimVars* block, FilerBase* filer);
// Writes all 55 fields, whatever their values and whatever the filer, in the order of codes 3-7, 40-48,
// 140-147, 71-76, 77, 78, 170, 171, 172-175, 176-178, 270-274, 340, 275, 280-287, 288: signed bytes and
// code288 sign-extended as 16-bit values, 280-287 as byte values, null texts empty, colours as their index.
// The filer's status.
int DimVarsWriteTagged(const DimVars* block, FilerStub* filer);

}  // namespace drafter
