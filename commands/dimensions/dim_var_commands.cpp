// Dimension variables set by name, and their listings (dim_var_commands.h).
#include "commands/dimensions/dim_var_commands.h"

#include <cstdio>
#include <cstring>

#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_var_names.h"
#include "database/tables/header_vars.h"
#include "database/tables/table_record_filing.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/dimension.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/viewport_entity.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/small_services.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// a then b into out (size bytes), cut to fit.
void Join(char* out, std::size_t size, const char* a, const char* b = "") {
    // One byte is kept back for the terminator, so size must be at least 1. With size 4, "DV" and
    // "ABC" give "DVA".
    std::size_t n = 0;
    for (const char* part : {a, b})
        for (; *part && n + 1 < size; ++part) out[n++] = *part;
    out[n] = '\0';
}

// Several callers pass the result to ConsolePrint as the format, so a message must take the same
// arguments as the fallback beside it.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDimVarsMessages, item, fallback);
}

// Exact lookup among the local (neutral 0) or language-neutral names → index, or -1.
int LookupName(const char* word, int neutral) {
    // The neutral names are a plain array of pointers, while the local ones sit inside the
    // descriptor rows, hence the two strides.
    int found = 0;
    if (neutral) {
        found = MatchKeyword(word, DimVarNeutralNames(), kDimVarTableCount, sizeof(const char*), 0);
    } else {
        found = MatchKeyword(word, DimVarTable(), kDimVarTableCount, sizeof(DimVarDescriptor), 0);
    }
    // MatchKeyword counts from 1, so a match on the first name answers 1 and becomes index 0. Zero
    // and negative answers both become -1.
    return found > 0 ? found - 1 : -1;
}

// The current command stack's bracket of the setter.
void Begin() {
    // Both hooks of the bracket may be missing. Once Begin has run, End must run on each way out,
    // which is why the early return for the style name calls it too.
    const DimModeServices& s = DimModeServicesGet();
    if (s.commandBegin) IgnoreResult(s.commandBegin(kDimVarSetterFlag, kDimVarSetterName));
}
void End() {
    const DimModeServices& s = DimModeServicesGet();
    if (s.commandEnd) s.commandEnd();
}

// Must run before the store, as it records the bytes found at the variable's address now. The size
// follows the value type: 8 bytes for a real, 2 for a colour, 1 for a switch and 0, so nothing
// recorded, for the style name. The index must be valid, since the descriptor is used unchecked.
void RecordOld(int i) {
    const DimVarDescriptor* d = DimVarDescriptorAt(i);
    const int size = DimVarUndoSize(d->valueType);
    if (size > 0) UndoRecordChange(0, DimVarAddress(i), size, 1, "dimension variable");
}

// The store helpers write straight into the current variables and leave the undo record to the
// caller. Here the value is cut to its low eight bits.
void StoreByte(int i, int value) {
    *static_cast<std::uint8_t*>(DimVarAddress(i)) = static_cast<std::uint8_t>(value);
}
// The value is narrowed first and copied as exactly two bytes, so the field after it is not
// touched.
void StoreShort(int i, int value) {
    const auto v = static_cast<std::int16_t>(value);
    std::memcpy(DimVarAddress(i), &v, sizeof v);
}
void StoreReal(int i, double value) {
    std::memcpy(DimVarAddress(i), &value, sizeof value);
}
// size must be the whole field, not the text's length: strncpy fills the remainder with zeros, so
// nothing of a longer old text stays behind the new one.
void StoreText(int i, const char* text, std::size_t size) {
    char* at = static_cast<char*>(DimVarAddress(i));
    std::strncpy(at, text, size - 1);
    at[size - 1] = '\0';
}

// The first line read as a word or a text → 1 with text, 0 empty or cancelled.
int ReadAnswer(const char* prompt, int kind) {
    // The answer stays in the shared input line, so a caller must copy it before the next read. An
    // answer of 0 makes the callers leave the variable as it was.
    PromptOutput(prompt);
    InputReadLine(kind);
    InputState& s = InputStateGet();
    if (InputWasCancelled() || s.line[0] == '\0') return 0;
    s.inputPending = 0;
    return 1;
}

// Integer input with the kind's range: the sign flags of the real kinds do not apply to whole numbers (a
// switch must take 0).
int ReadInteger(InputRequest* request, const DimVarInputLimits& limits, int* value) {
    // Works on a copy, so the caller's request keeps its flags. Kind 1, for one, comes with
    // kInputNoZero and the range 0 to 1.
    InputRequest r = *request;
    r.flags &= ~(kInputNoZero | kInputNoNegative);
    return InputGetIntegerInRange(&r, value, limits.low, limits.high);
}

// The variable's own input for the types the setter has no special form for: a whole number of the kind's
// range stored as its byte.
void GenericInput(int i, InputRequest* request, const DimVarInputLimits& limits) {
    // Any answer but kInputOk stores nothing, so an empty or cancelled input keeps the old byte.
    int v = 0;
    if (ReadInteger(request, limits, &v) == kInputOk) StoreByte(i, v);
}

// A paper viewport picked for the length factor: its paper size over its model size.
void ViewportScalePick(int i) {
    const bool echo = InputShouldEchoPrompts() != 0;
    PickRecord record{};
    // The steps depend on each other and stop at the first failure: pick, resolve the pick into
    // record, load that entity into the shared EntityRecord. The pick query is released on this
    // way out as well as after a success.
    if (PickEntity(Text(kDimVarPickViewportItem, "Select a viewport: "), "", 1, nullptr) == 0 ||
        ResolvePickDefault(&record, 0) == 0 || EntityLoadById(record.entity) != 0) {
        PickQueryRelease();
        return;
    }
    PickQueryRelease();
    LegacyEntityRecord& e = EntityRecord();
    // The type code is tested before the cast, and a null viewport then stands for every
    // unsuitable entity.
    EntityViewportImpl* viewport = e.TypeCode == kTypeCodeViewport && e.CurrentObject
                                       ? KindCast<EntityViewportImpl>(ObjectImpl(e.CurrentObject))
                                       : nullptr;
    // The view height is the divisor below, so a height of zero or less is refused together with a
    // wrong entity.
    const double model = viewport ? viewport->ViewportGetViewHeight() : 0.0;
    if (!viewport || model <= 0.0) {
        if (echo) ConsolePrint("%s", Text(kDimVarNotViewportItem, "That is not a paper viewport.\n"));
        return;
    }
    // A viewport 5 units high on paper that shows 20 units of the model gives 5 / 20 = 0.25.
    const double scale = e.SpanHeight / model;
    StoreReal(i, scale);
    if (echo) ConsolePrint(Text(kDimVarViewportScaleItem, "The length factor is %.4f.\n"), scale);
}

// Reads a name (block or text style) from its prompt → 1 with the upper-case name in out.
int ReadName(const char* prompt, char* out, std::size_t size) {
    // The name is copied out before it is converted and upper-cased, so the shared input line
    // keeps what was typed. A name longer than size - 1 bytes is cut.
    if (!ReadAnswer(prompt, kLineKindWord)) return 0;
    Join(out, size, InputStateGet().line);
    ConvertTextInPlace(out);
    StrUpperInPlace(out);
    return 1;
}

// At most the first three characters of the prefix count. With the prefix "DV" the word "DVX"
// matches and "DX" does not; an empty prefix matches nothing. The comparison respects case, so the
// word must be upper-cased before.
bool StartsLike(const char* word, const char* prefix) {
    const std::size_t n = std::strlen(prefix) < 3 ? std::strlen(prefix) : 3;
    return n > 0 && std::strncmp(word, prefix, n) == 0;
}

void FormatVar(char* out, std::size_t size, const LegacyTableEntry* record, int i) {
    dim_vars_detail::FormatValue(out, size, record, i);
}

}  // namespace

// The flags go into every request, but the range is used by ReadInteger alone. In the variable
// table kinds 2 and 3 belong to reals and distances, where the sign flags count. Kind 1 belongs to
// switches, where ReadInteger drops the flag and the range 0 to 1 counts.
DimVarInputLimits DimVarInputLimitsOf(int inputKind) {
    switch (inputKind) {
        case 1:
            return {kInputAllowEmpty | kInputNoZero, 0, 1};
        case 2:
            return {kInputAllowEmpty | kInputNoNegative, 0, 1};
        case 3:
            return {kInputAllowEmpty | kInputNoZero | kInputNoNegative, 0, 1};
        case 4:
            return {kInputAllowEmpty, 0, 15};
        case 5:
            return {kInputAllowEmpty, 1, 5};
        case 6:
        case 8:
        case 9:
            return {kInputAllowEmpty, 0, 4};
        case 7:
            return {kInputAllowEmpty, 0, 8};
        case 10:
            return {kInputAllowEmpty, 0, 3};
        case 11:
            return {kInputAllowEmpty, 0, 2};
        // Kind 0 lands here. The table gives it to texts, block names, colours, the text style and
        // the style name, none of which use the range.
        default:
            return {kInputAllowEmpty, 0, 15};
    }
}

// A word with a leading underscore is looked up once, among the neutral names. Any other word is
// tried as typed and then once more with the common prefix before it.
int DimVarMatchName(int fromPrompt) {
    if (!DimVarName(0)) IgnoreResult(DimVarNamesLoad());
    InputState& s = InputStateGet();
    if (s.line[0] == '\0') return -2;
    // A word longer than kDimVarNameMax characters is cut before it is compared, and the joined
    // name below is cut in the same way.
    char word[kDimVarNameMax + 1];
    Join(word, sizeof word, s.line);
    StrUpperInPlace(word);
    const bool underscore = word[0] == '_';
    int index = LookupName(underscore ? word + 1 : word, underscore);
    if (index < 0 && !underscore) {
        const char* prefix = Text(kDimVarCommonPrefixItem, "DV");
        char full[kDimVarNameMax + 1];
        Join(full, sizeof full, prefix, word);
        StrUpperInPlace(full);
        // The prefix is message text and may itself begin with an underscore; the joined name is
        // then looked up among the neutral names, without that underscore.
        const bool neutral = full[0] == '_';
        index = LookupName(neutral ? full + 1 : full, neutral);
        if (index < 0) {
            s.inputPending = 1;
            // The report needs all three: a call from another prompt, a word that begins like a
            // variable name, and echoed prompts. It shows the word without the added prefix.
            if (fromPrompt && StartsLike(word, Text(kDimVarUnknownPrefixItem, "DV")) &&
                InputShouldEchoPrompts())
                ConsolePrint(Text(kDimVarUnknownItem, "Unknown dimension variable %s.\n"), word);
            return -3;
        }
    }
    // Only an underscore word can arrive here without an index, because the branch above has
    // already answered for the others. It gets no message.
    if (index < 0) {
        s.inputPending = 1;
        return -3;
    }
    return index;
}

// The name is resolved before the command bracket opens, so an unknown word leaves nothing on the
// command stack. After that the value type picks the reader and the store, and each case that gets
// no usable answer simply leaves the old value.
int DimVarSetCommand(int fromPrompt) {
    const int i = DimVarMatchName(fromPrompt);
    if (i < 0) return i;
    const DimVarDescriptor* d = DimVarDescriptorAt(i);
    InputState& s = InputStateGet();
    s.inputPending = 0;
    Begin();
    // Recorded up front whatever the answer will be, because the cases below store directly. The
    // style name is left out, as it is shown here and not set.
    if (d->valueType != kDimValueStyleName) RecordOld(i);
    if (d->valueType == kDimValueStyleName) {
        char value[kDimOverrideValueSize] = {};
        DimVarValueCopy(value, i);
        ConsolePrint(Text(kDimVarStyleNameItem, "Current dimension style: %s\n"), value);
        End();
        return 0;
    }

    // The prompt: (48), the current value, (52); the length factor's viewport keyword in paper space.
    const DimVarInputLimits limits = DimVarInputLimitsOf(d->inputKind);
    InputRequest request{};
    request.flags = limits.flags | kInputCallerPrompt;
    // The eight extra bytes leave room for the quotes that FormatVar puts round texts.
    char current[kDimOverrideValueSize + 8] = {};
    FormatVar(current, sizeof current, &CurrentDimVars(), i);
    const char* end = Text(kDimVarPromptEndItem, ">: ");
    // The keyword is offered only while the layout is not tiled and the overall paper view is
    // current. Its answer, 1, leads to ViewportScalePick.
    if (d->groupCode == kDimVarCodeLengthFactor && !TiledLayout && CurrentViewport == &OverallPaperView) {
        request.flags |= kInputKeywords;
        request.keywords = Text(kDimVarViewportKeywordsItem, "Viewport");
        end = Text(kDimVarViewportPromptEndItem, "> or [Viewport]: ");
    }
    if (d->groupCode == kDimVarCodeTextAbove) {
        request.flags |= kInputKeywords;
        request.keywords = Text(kDimVarSwitchKeywordsItem, "ON OFF Yes No True False");
    }
    char prompt[kDimOverrideValueSize + 128];
    // With the fallback texts a real of 0.18 gives "Current value <0.1800>: ".
    std::snprintf(prompt, sizeof prompt, "%s%s%s", Text(kDimVarPromptItem, "Current value <"), current, end);
    request.prompt = prompt;

    bool refused = false;
    switch (d->valueType) {
        case kDimValueReal: {
            double v = 0.0;
            // An answer of 1 means the first keyword, which is offered to the length factor alone.
            // Other answers match neither branch and keep the value.
            const int r = InputGetReal(&request, &v);
            if (r == kInputOk)
                StoreReal(i, v);
            else if (r == 1)
                ViewportScalePick(i);
            break;
        }
        case kDimValueDistance: {
            double v = 0.0;
            int how = 0;
            if (InputGetDistanceEx(&request, &how, &v, nullptr, nullptr, nullptr, nullptr) == kInputOk) {
                // A distance shown by two points is measured at drawing size, so the scale is
                // divided out before it is stored: 5 units at a scale of 2 store 2.5. A typed
                // number is stored as it is.
                if (how == kDistanceTwoPoints) v /= DimEffectiveScale();
                StoreReal(i, v);
            }
            break;
        }
        case kDimValueExclusiveFirst:
        case kDimValueExclusiveSecond: {
            // The test below reads the stored byte and not the answer, so an empty answer to a
            // flag that is already on clears the other one as well.
            GenericInput(i, &request, limits);
            // The flag just set on clears the other one (recorded for undo).
            if (*static_cast<std::uint8_t*>(DimVarAddress(i)) != 0) {
                const int otherType = d->valueType == kDimValueExclusiveFirst ? kDimValueExclusiveSecond
                                                                              : kDimValueExclusiveFirst;
                // The partner is found by its value type, so this does not depend on where the two
                // rows stand in the table.
                for (int k = 0; k < kDimVarTableCount; ++k) {
                    if (DimVarDescriptorAt(k)->valueType != otherType) continue;
                    RecordOld(k);
                    StoreByte(k, 0);
                }
            }
            break;
        }
        case kDimValueBlockName: {
            char name[kLegacyDimLongTextSize] = {};
            if (!ReadName(prompt, name, sizeof name)) break;
            // Tested before NameIsValid, so the emptying answer is not judged as a block name.
            if (std::strcmp(name, kDimBlockNameNone) == 0) {
                StoreText(i, "", kLegacyDimLongTextSize);
            } else if (!NameIsValid(name, 0)) {
                refused = true;
            } else if (DimArrowBlockEnsure(name)) {
                StoreText(i, name, kLegacyDimLongTextSize);
            } else {
                ConsolePrint(Text(kDimVarBlockRefusedItem, "There is no block %s.\n"), name);
                refused = true;
            }
            break;
        }
        case kDimValueText: {
            if (!ReadAnswer(prompt, kLineKindText)) break;
            char text[kCommandLineSize];
            Join(text, sizeof text, s.line);
            ConvertTextInPlace(text);
            // The length is taken after the conversion, since that is the form stored. With a
            // field of 121 bytes the longest text accepted has 120.
            if (std::strlen(text) >= static_cast<std::size_t>(kDimVarTextField)) {
                ConsolePrint("%s", Text(kDimVarTextTooLongItem, "The text is too long.\n"));
                refused = true;
            } else if (std::strcmp(text, kDimBlockNameNone) == 0) {
                StoreText(i, "", kLegacyDimShortTextSize);
            } else {
                StoreText(i, text, kLegacyDimShortTextSize);
            }
            break;
        }
        case kDimValueSwitch:
        case kDimValueKeywordSwitch: {
            int v = 0;
            // A number is stored as given, while a keyword answers with its place in the list: odd
            // places switch on, even ones off, so Yes (3) stores 1 and No (4) stores 0. A
            // translated keyword list must keep that order.
            const int r = ReadInteger(&request, limits, &v);
            if (r == kInputOk)
                StoreByte(i, v);
            else if (r == 1 || r == 3 || r == 5)
                StoreByte(i, 1);
            else if (r == 2 || r == 4 || r == 6)
                StoreByte(i, 0);
            break;
        }
        case kDimValueColor: {
            int colour = 0;
            if (InputGetColour(&request, kColourAllowByBlock | kColourAllowByLayer, &colour) == kInputOk)
                StoreShort(i, colour);
            break;
        }
        case kDimValueShort: {
            int v = 0;
            if (ReadInteger(&request, limits, &v) == kInputOk) StoreShort(i, v);
            break;
        }
        case kDimValueTextStyle: {
            char name[kLegacyNameMax + 1] = {};
            if (!ReadName(prompt, name, sizeof name)) break;
            LegacyTableEntry entry{};
            // The lookup answers the style's index and fills entry, so the flags are read only
            // after a style was found. The index is what gets stored, not the name.
            const int style =
                TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableTextStyle), name, &entry);
            if (style < 0 || (entry.flags & kDimVarTextStyleRefusedFlags) || TextStyleFontsLoad(style) <= 0) {
                ConsolePrint(Text(kDimVarStyleRefusedItem, "The text style %s cannot be used.\n"), name);
                refused = true;
            } else {
                StoreShort(i, style);
            }
            break;
        }
        // The two byte range types arrive here; their limits come from the input kind, such as 0
        // to 15 for kind 4.
        default:
            GenericInput(i, &request, limits);
            break;
    }
    End();
    // Set after the reading is done, because ReadAnswer clears the flag. An empty answer is not a
    // refusal and ends with 0.
    s.inputPending = refused ? 1 : 0;
    return refused ? -2 : 0;
}

// ---- Listings ---------------------------------------------------------------------------------------------

void DimVarsList() {
    if (!DimVarName(0)) IgnoreResult(DimVarNamesLoad());
    TextScreenClear();
    ConsolePagingReset(kDimVarListPage);
    ConsolePrint("%s", Text(kDimVarListHeaderItem, "Dimension variables:\n"));
    // The style name is the current style's.
    char style[kDimOverrideValueSize] = {};
    for (int i = 0; i < kDimVarTableCount; ++i) {
        // A break leaves the loop rather than the function, so paging is still switched off at the
        // end.
        if (InputStateGet().breakRequested) break;
        const DimVarDescriptor* d = DimVarDescriptorAt(i);
        char value[kDimOverrideValueSize + 8] = {};
        if (d->valueType == kDimValueStyleName) {
            // Goes through DimVarValueCopy because that looks the name up again from the current
            // style's index; FormatVar would show whatever name the record holds.
            DimVarValueCopy(style, i);
            std::snprintf(value, sizeof value, "%s", style);
        } else {
            FormatVar(value, sizeof value, &CurrentDimVars(), i);
        }
        ConsolePrint("%-16s%-16s%s\n", d->name ? d->name : "", value,
                     MsgTextOr(kDimVarsMessages, d->description, ""));
    }
    ConsolePagingOff();
}

void DimStyleShowVars(int flag) {
    auto* vars = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
    // DimStyleRestore loads the chosen style over the current variables, and the listing reads
    // those. The record and the style index are therefore saved as a pair and put back below
    // whether or not the restore succeeded.
    std::memcpy(vars, &CurrentDimVars(), sizeof(LegacyTableEntry));
    const std::int16_t style = CurrentDimStyle();
    if (DimStyleRestore(flag) == 0) {
        char name[kLegacyNameMax + 1] = {};
        TableRecordName(CurrentDimStyle(), name, sizeof name);
        std::snprintf(CurrentDimVars().name, sizeof CurrentDimVars().name, "%s", name);
        TextScreenClear();
        ConsolePrint(Text(kDimVarShowStyleItem, "Dimension style: %s\n"), name);
        DimVarsList();
    }
    std::memcpy(&CurrentDimVars(), vars, sizeof(LegacyTableEntry));
    CurrentDimStyle() = style;
    MemFree(vars);
}

void DimVarsCompare(const LegacyTableEntry* record) {
    if (!record || !InputShouldEchoPrompts()) return;
    TextScreenClear();
    ConsolePagingReset(kDimVarListPage);
    bool any = false;
    for (int i = 0; i < kDimVarTableCount; ++i) {
        if (InputStateGet().breakRequested) break;
        const DimVarDescriptor* d = DimVarDescriptorAt(i);
        if (d->groupCode == 0) continue;  // the style name and the switches belong to no style
        // Both records go through the same test that finds overrides, so reals are compared
        // exactly: 0.12341 and 0.12342 are listed as different although both print as 0.1234.
        if (DimVarEqual(record, &CurrentDimVars(), i)) continue;
        if (!any)
            ConsolePrint("%s", Text(kDimVarCompareHeaderItem, "Variable        Style           Current\n"));
        any = true;
        char theirs[kDimOverrideValueSize + 8] = {};
        char ours[kDimOverrideValueSize + 8] = {};
        FormatVar(theirs, sizeof theirs, record, i);
        FormatVar(ours, sizeof ours, &CurrentDimVars(), i);
        ConsolePrint("%-16s%-16s%s\n", d->name ? d->name : "", theirs, ours);
    }
    if (!any) ConsolePrint("%s", Text(kDimVarNoDifferenceItem, "No difference.\n"));
    ConsolePagingOff();
}

void DimVarCommandsInstall() {
    // The services are read, changed in one member and set again, so the members installed by
    // others stay.
    DimensionServices services = DimensionServicesGet();
    services.variablesList = &DimVarsList;
    DimensionServicesSet(services);
}

}  // namespace drafter
