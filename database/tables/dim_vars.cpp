// The dimension-variable block.
#include "database/tables/dim_vars.h"

#include <cstdlib>
#include <cstring>

#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/holders.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

// Record order. Defaults are items of message group 119.
const DimVarsField kDimVarsFields[kDimVarsFieldCount] = {
    {71, kDimVarsBool, 0, 84, 0},       {72, kDimVarsBool, 1, 85, 0},
    {73, kDimVarsBool, 2, 86, 0},       {74, kDimVarsBool, 3, 87, 0},
    {75, kDimVarsBool, 4, 88, 0},       {76, kDimVarsBool, 5, 89, 0},
    {170, kDimVarsBool, 6, 92, 0},      {172, kDimVarsBool, 7, 94, 0},
    {173, kDimVarsBool, 8, 95, 0},      {174, kDimVarsBool, 9, 96, 0},
    {175, kDimVarsBool, 10, 97, 0},     {171, kDimVarsSignedByte, 0, 93, 0},
    {78, kDimVarsSignedByte, 1, 91, 0}, {281, kDimVarsBool, 11, 109, 0},
    {282, kDimVarsBool, 12, 110, 0},    {283, kDimVarsByte, 2, 111, 0},
    {280, kDimVarsByte, 3, 108, 0},     {287, kDimVarsByte, 4, 138, 0},
    {288, kDimVarsBool, 13, 139, 0},    {284, kDimVarsByte, 5, 112, 0},
    {285, kDimVarsByte, 6, 113, 0},     {286, kDimVarsByte, 7, 114, 0},
    {77, kDimVarsSignedByte, 8, 90, 0}, {270, kDimVarsShort, 0, 115, 0},
    {275, kDimVarsShort, 1, 137, 0},    {271, kDimVarsShort, 2, 116, 0},
    {272, kDimVarsShort, 3, 117, 0},    {273, kDimVarsShort, 4, 118, 0},
    {274, kDimVarsShort, 5, 119, 0},    {340, kDimVarsId, 0, 0, 0},
    {40, kDimVarsReal, 0, 69, 0},       {41, kDimVarsReal, 1, 70, 0},
    {42, kDimVarsReal, 2, 71, 0},       {43, kDimVarsReal, 3, 72, 0},
    {44, kDimVarsReal, 4, 73, 0},       {45, kDimVarsReal, 5, 74, 0},
    {46, kDimVarsReal, 6, 75, 0},       {47, kDimVarsReal, 7, 76, 0},
    {48, kDimVarsReal, 8, 77, 0},       {140, kDimVarsReal, 9, 78, 0},
    {141, kDimVarsReal, 10, 79, 0},     {142, kDimVarsReal, 11, 80, 0},
    {143, kDimVarsReal, 12, 81, 0},     {144, kDimVarsReal, 13, 82, 0},
    {145, kDimVarsReal, 14, 83, 0},     {146, kDimVarsReal, 15, 106, 0},
    {147, kDimVarsReal, 16, 107, 0},    {3, kDimVarsText, 0, 98, 121},
    {4, kDimVarsText, 1, 99, 121},      {5, kDimVarsText, 2, 100, 257},
    {6, kDimVarsText, 3, 101, 257},     {7, kDimVarsText, 4, 102, 257},
    {176, kDimVarsColor, 0, 103, 0},    {177, kDimVarsColor, 1, 104, 0},
    {178, kDimVarsColor, 2, 105, 0},
};

namespace dim_vars_detail {

// The codes in the order of the tagged form.
constexpr std::int16_t kTaggedOrder[kDimVarsFieldCount] = {
    3,   4,   5,   6,   7,   40,  41,  42,  43,  44,  45,  46,  47,  48,  140, 141, 142, 143, 144,
    145, 146, 147, 71,  72,  73,  74,  75,  76,  77,  78,  170, 171, 172, 173, 174, 175, 176, 177,
    178, 270, 271, 272, 273, 274, 340, 275, 280, 281, 282, 283, 284, 285, 286, 287, 288,
};

// The message text of a default, or the empty text.
const char* DefaultText(int item) {
    // MsgTextOr gets the empty text as its fallback, so a default that cannot be found still comes
    // back as a usable string and the callers need no null check.
    return MsgTextOr(kDimVarsMessageGroup, item, "");
}

// strtod reads the longest leading number and ignores what follows it. It gives 0 when the text
// does not begin with a number.
double ParseReal(int item) {
    return std::strtod(DefaultText(item), nullptr);
}

// The base is fixed at 10, so a leading zero does not mean octal: "010" reads as 10. Text without
// a leading number gives 0, and range is left to the caller, which narrows the result to its
// field.
long ParseInteger(int item) {
    return std::strtol(DefaultText(item), nullptr, 10);
}

// Sets the fields of one type from their messages, in record order.
void InitType(DimVars* block, int type) {
    // Scans the whole table and skips the rows of other types, so one call fills one kind of
    // storage. The id type has no case below and falls to the default branch; DimVarsInit sets
    // that field itself.
    for (const DimVarsField& field : kDimVarsFields) {
        if (field.type != type) continue;
        switch (type) {
            case kDimVarsReal:
                block->reals[field.index] = ParseReal(field.item);
                break;
            case kDimVarsSignedByte:
            case kDimVarsByte:
                // Both byte types share the bytes array under separate indexes (signed 0, 1 and 8,
                // unsigned 2 to 7). The mask keeps the low eight bits, so a default of -1 is
                // stored as 255 and becomes -1 again only where it is cast to a signed byte.
                block->bytes[field.index] = static_cast<std::uint8_t>(ParseInteger(field.item) & 0xFF);
                break;
            case kDimVarsBool:
                // Only the low byte is tested, and the flag is normalised to 0 or 1: a default of
                // 2 stores 1, while 256 stores 0.
                block->flags[field.index] = (ParseInteger(field.item) & 0xFF) != 0 ? 1 : 0;
                break;
            case kDimVarsShort:
                block->shorts[field.index] = static_cast<std::int16_t>(ParseInteger(field.item));
                break;
            case kDimVarsText: {
                const char* text = DefaultText(field.item);
                // The buffer always has the field's full capacity, however short the default is.
                // The capacity counts the terminating zero, so 121 leaves room for 120 characters.
                char* buffer = static_cast<char*>(MemAlloc(static_cast<std::size_t>(field.capacity)));
                // A never-failing allocation: without memory the program ends with the out-of-memory report.
                if (!buffer) OutOfMemory(static_cast<std::size_t>(field.capacity));
                std::size_t n = std::strlen(text);
                // A longer default is cut, not refused: with capacity 257 the first 256 characters
                // are kept and the zero goes into the last place.
                if (n > static_cast<std::size_t>(field.capacity - 1))
                    n = static_cast<std::size_t>(field.capacity - 1);
                std::memcpy(buffer, text, n);
                buffer[n] = '\0';
                // The block owns the buffer from here on, and DimVarsDestroy frees it. The
                // previous pointer is overwritten unfreed, so it must be null or own nothing.
                block->texts[field.index] = buffer;
                break;
            }
            case kDimVarsColor:
                block->colors[field.index].Set(static_cast<std::int16_t>(ParseInteger(field.item)));
                break;
            default:
                break;
        }
    }
}

// Reads a bool32 or a byte through the filer.
void ReadFlag(DimVars* block, FilerBase* filer, int index) {
    // The local starts from the current flag, so the flag keeps its value if the filer leaves the
    // local untouched. Afterwards the flag is exactly 0 or 1.
    bool value = block->flags[index] != 0;
    filer->ReadBool(&value);
    block->flags[index] = value ? 1 : 0;
}

}  // namespace dim_vars_detail

// A linear search by group code. The codes in the table are unique, so the first match is the only
// one; an unknown code gives null. The result points into the constant table and is not to be
// freed.
const DimVarsField* DimVarsFieldOfCode(int code) {
    for (const DimVarsField& field : kDimVarsFields) {
        if (field.code == code) return &field;
    }
    return nullptr;
}

// Prepares a block that holds no texts yet. A block already in use must go through DimVarsDestroy
// first, because the text pointers are set to null here without being freed.
void DimVarsInit(DimVars* block) {
    using dim_vars_detail::InitType;
    block->textStyleId = kNullObjectId;
    for (ColorValue& color : block->colors) color = ColorValue();
    for (char*& text : block->texts) text = nullptr;
    // Every field is set once from its own message, so the order only decides which texts exist when a
    // text buffer cannot be made: reals, signed bytes, booleans, texts, colours, bytes, shorts.
    InitType(block, kDimVarsReal);
    InitType(block, kDimVarsSignedByte);
    InitType(block, kDimVarsBool);
    InitType(block, kDimVarsText);
    InitType(block, kDimVarsColor);
    InitType(block, kDimVarsByte);
    InitType(block, kDimVarsShort);
    block->textStyleId = kNullObjectId;
}

// Releases what the fields hold, texts and colours, and not the memory of the block itself.
// Numbers, flags and the text style id stay as they are.
void DimVarsDestroy(DimVars* block) {
    for (char*& text : block->texts) StringHolderFree(&text);
    // A shared colour object is released by giving the value an immediate index again.
    for (int i = kDimVarsColorCount - 1; i >= 0; --i) block->colors[i] = ColorValue();
}

// The table order is the binary layout: values go out without their codes, and DimVarsReadBinary
// walks the same table. Moving, adding or removing a row therefore changes what both expect in the
// stream.
int DimVarsWriteBinary(const DimVars* block, FilerBase* filer) {
    for (const DimVarsField& field : kDimVarsFields) {
        switch (field.type) {
            case kDimVarsBool:
                filer->WriteBool(block->flags[field.index] != 0);
                break;
            case kDimVarsSignedByte:
            case kDimVarsByte:
                // Signed and unsigned bytes go out as the same raw eight bits; the sign matters
                // only in the tagged form.
                filer->WriteByte(block->bytes[field.index]);
                break;
            case kDimVarsShort:
                filer->WriteInt16(block->shorts[field.index]);
                break;
            case kDimVarsId:
                filer->WriteHardPointerId(block->textStyleId);
                break;
            case kDimVarsReal:
                filer->WriteDouble(block->reals[field.index]);
                break;
            case kDimVarsText:
                // A null text is written as an empty string, so the field still takes its place in
                // the sequence.
                filer->WriteString(block->texts[field.index] ? block->texts[field.index] : "");
                break;
            case kDimVarsColor:
                if (const int status = ColorValueWrite(&block->colors[field.index], filer);
                    status != kStatusOk)
                    return status;
                break;
            default:
                break;
        }
    }
    // The plain writes in the loop are not checked one by one; a failure the filer has recorded is
    // reported here.
    return filer->Status();
}

// Fields are overwritten in place as they are read, so a failing status can leave the block with a
// mixture of new and old values.
int DimVarsReadBinary(DimVars* block, FilerBase* filer) {
    for (const DimVarsField& field : kDimVarsFields) {
        switch (field.type) {
            case kDimVarsBool:
                dim_vars_detail::ReadFlag(block, filer, field.index);
                break;
            case kDimVarsSignedByte:
            case kDimVarsByte:
                filer->ReadByte(&block->bytes[field.index]);
                break;
            case kDimVarsShort:
                filer->ReadInt16(&block->shorts[field.index]);
                break;
            case kDimVarsId:
                filer->ReadHardPointerId(&block->textStyleId);
                break;
            case kDimVarsReal:
                filer->ReadDouble(&block->reals[field.index]);
                break;
            case kDimVarsText:
                // The filer gets the address of the pointer and may replace the buffer, so a text
                // pointer taken before the read must not be used after it.
                filer->ReadString(&block->texts[field.index]);
                break;
            case kDimVarsColor:
                // The colours come last: a failure before them stops here.
                if (filer->Status() != kStatusOk) return filer->Status();
                if (const int status = ColorValueRead(&block->colors[field.index], filer);
                    status != kStatusOk)
                    return status;
                break;
            default:
                break;
        }
    }
    return filer->Status();
}

// Writes every field with its group code, in the order of kTaggedOrder and not in record order, so
// the binary layout and the tagged order can differ.
int DimVarsWriteTagged(const DimVars* block, FilerStub* filer) {
    for (const std::int16_t code : dim_vars_detail::kTaggedOrder) {
        // The lookup result is used without a null check, so each code in kTaggedOrder needs a row
        // in kDimVarsFields. Raising the field count without adding a code leaves a zero entry in
        // the array, and code 0 has no row.
        const DimVarsField& field = *DimVarsFieldOfCode(code);
        switch (field.type) {
            case kDimVarsBool:
                // 281 and 282 go as byte values; 288 as its low byte, sign-extended.
                if (code == 288) {
                    // For flags of 0 or 1 all three branches write the same number. They differ
                    // only for other values: 200 would go out as -56 under 288 and as 200 under
                    // 281.
                    filer->WriteGroupInt16(code, static_cast<std::int8_t>(block->flags[field.index] & 0xFF));
                } else if (code == 281 || code == 282) {
                    filer->WriteGroupInt16(code, static_cast<std::uint8_t>(block->flags[field.index] & 0xFF));
                } else {
                    filer->WriteGroupInt16(code, static_cast<std::int16_t>(block->flags[field.index]));
                }
                break;
            case kDimVarsSignedByte:
                // The cast restores the sign: a stored 255 is written as -1, whereas the unsigned
                // case below writes 255.
                filer->WriteGroupInt16(code, static_cast<std::int8_t>(block->bytes[field.index]));
                break;
            case kDimVarsByte:
                filer->WriteGroupInt16(code, block->bytes[field.index]);
                break;
            case kDimVarsShort:
                filer->WriteGroupInt16(code, block->shorts[field.index]);
                break;
            case kDimVarsId:
                filer->WriteGroupId(code, &block->textStyleId);
                break;
            case kDimVarsReal:
                filer->WriteGroupReal(code, block->reals[field.index], -1);
                break;
            case kDimVarsText:
                filer->WriteGroupText(code, block->texts[field.index] ? block->texts[field.index] : "");
                break;
            case kDimVarsColor:
                // The tagged form carries a colour as one 16-bit number from ColorValueGet; the
                // binary form goes through ColorValueWrite instead.
                filer->WriteGroupInt16(code, ColorValueGet(&block->colors[field.index]));
                break;
            default:
                break;
        }
    }
    // The loop does not stop at a failed write; the filer's status after the last field answers
    // for all of them.
    return filer->Status();
}

}  // namespace drafter
