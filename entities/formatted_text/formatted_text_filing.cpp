// The formatted text entity: binary and tagged filing, audit and listing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "entities/ext_data_audit.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_layout.h"
#include "entities/geometry_helpers.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

namespace formatted_text_filing_detail {

// A MemAlloc copy of the contents without the automatic breaks ("" for none), leaving the laid-out
// buffer as it is; null when memory runs out.
char* StrippedCopy(EntityFormattedTextImpl* text) {
    const char* contents = text->ContentsField() ? text->ContentsField() : "";
    const std::size_t n = std::strlen(contents) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    if (!copy) return nullptr;
    std::memcpy(copy, contents, n);
    // The parse state is copied by value and pointed at the new buffer, so ContentsStripBreaks
    // edits the copy while the entity keeps its laid-out text and its break count. The size given
    // is n, the exact length with its null, because the copy has none of the spare room the
    // entity's own buffer may have.
    if (text->ContentsField() && text->ParseState()->insertedBreakCount > 0) {
        FormattedTextParseState stripped = *text->ParseState();
        stripped.contents = copy;
        stripped.contentsSize = n;
        ContentsStripBreaks(&stripped);
    }
    return copy;
}

// The caller passes its own __LINE__, since one expanded in here would name this function and not
// the close that failed. __FILE__ can be expanded here because the callers are in the same source
// file.
void CloseOrFatal(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
    }
}

// The text style a tagged record names: the style of that name when the name is a valid record name
// without '|', the style is no shape file and its fonts load; otherwise the drawing's current text style.
ObjectId StyleFromName(const char* name) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ObjectId id = kNullObjectId;
    char* key = nullptr;
    if (name && database) {
        // The name is copied because StrMapCodePage changes the text in place and the caller's
        // string is const.
        const std::size_t n = std::strlen(name) + 1;
        key = static_cast<char*>(MemAlloc(n));
        if (key) {
            std::memcpy(key, name, n);
            StrMapCodePage(key);
        }
    }
    // The key is null when there was no name, no database or no memory. These cases skip the
    // lookup and end at the current style, as a rejected name does.
    if (key && NameIsValid(key, 0) && !std::strchr(key, '|')) {
        // The looked-up id is kept apart from the answer: id is set only after the record has
        // passed each test, so a null id at the end means the fallback is due.
        ObjectId found = kNullObjectId;
        ApiTextStyleTable* table = nullptr;
        if (ApiDatabaseGetTextStyleTable(database, &table, kOpenForRead) == kStatusOk && table) {
            ApiSymbolTableGetRecordId(table, key, &found, 0);
            // The table is closed before the record is opened, so the two are not held open
            // together.
            CloseOrFatal(table, __LINE__);
        }
        ApiObject* record = nullptr;
        if (found != kNullObjectId && ObjectOpen(&record, found, kOpenForRead, 0) == kStatusOk) {
            TableRecordImpl* impl = TableRecordImplOf(record);
            // The kind is tested before the cast, as the cast itself checks nothing.
            if (impl && impl->Kind() == kRecordKindTextStyle) {
                const auto* style = static_cast<TextStyleRecordImpl*>(impl);
                if ((style->flags[0] & 1) == 0 && TextStyleFontsLoad(TableRecordIndex(impl)) > 0) id = found;
            }
            CloseOrFatal(record, __LINE__);
        }
    }
    MemFree(key);
    // Without a current database the answer stays null, and the caller stores a null style id.
    if (id == kNullObjectId && database) ApiDatabaseCurrentTextStyle(database, &id);
    return id;
}

// The first style of the current drawing's text style table (null without one).
ObjectId FirstTextStyle() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ObjectId id = kNullObjectId;
    ApiTextStyleTable* table = nullptr;
    if (database && ApiDatabaseGetTextStyleTable(database, &table, kOpenForRead) == kStatusOk && table) {
        // Position 0 is the style whose name WriteGroupCodes may leave out. The id stays null when
        // there is no database or the table does not open.
        SymbolTableImplOf(table)->SymbolTableIdAtPosition(0, &id);
        CloseOrFatal(table, __LINE__);
    }
    return id;
}

// World to the current user coordinate system.
Point3 ToUser(const Point3& p, int isPoint) {
    // Two transforms make up the way to user coordinates, and the result of the first is the input
    // of the second, so their order matters. Callers pass isPoint 1 for a position and 0 for a
    // direction such as the normal.
    const Transform34* steps = UcsTransforms()->worldToUser;
    Point3 out;
    Point3 in = p;
    TransformPoint(&out, &in, &steps[0], isPoint);
    in = out;
    TransformPoint(&out, &in, &steps[1], isPoint);
    return out;
}

bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A unit vector within the global tolerance.
bool UnitVector(const Vector3& v) {
    return Finite(v) && std::fabs(Vector3Length(v) - 1.0) <= GeomTolerance;
}

}  // namespace formatted_text_filing_detail

// ---- Binary record ---------------------------------------------------------------------------------------

int EntityFormattedTextImpl::WriteBinary(FilerBase* filer) {
    // The record has no tags, so the order of the writes is the format: ReadBinary must read the
    // same fields in the same order and with the same types. A field added to one has to be added
    // to the other at the same place.
    if (EntityImplWriteBinary(this, filer) != kStatusOk) return filer->Status();
    filer->WritePoint3(location_);
    // The normal and the direction travel as points, three doubles each, and ReadBinary turns them
    // back into vectors.
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    filer->WritePoint3(Point3(direction_.x, direction_.y, direction_.z));
    filer->WriteDouble(width_);
    filer->WriteHardPointerId(parse_.textStyle);
    filer->WriteDouble(parse_.height);
    filer->WriteInt32(attachment_);
    filer->WriteInt32(flowCode_);
    // The measured size is part of this record, and ReadBinary takes it as it stands without
    // running layout. The tagged record does not hold it, which is why ReadGroupCodes ends with a
    // layout.
    filer->WriteDouble(actualHeight_);
    filer->WriteDouble(actualWidth_);
    // The automatic breaks are recorded in memory only: the contents go out as they were given.
    char* contents = formatted_text_filing_detail::StrippedCopy(this);
    if (!contents) {
        // The failure is put on the filer too, so that code which looks only at the filer's status
        // sees that the record is incomplete.
        filer->SetStatus(kStatusOutOfMemory);
        return filer->Status();
    }
    filer->WriteString(contents);
    MemFree(contents);
    return filer->Status();
}

int EntityFormattedTextImpl::ReadBinary(FilerBase* filer) {
    if (EntityImplReadBinary(this, filer) != kStatusOk) return filer->Status();
    // The temporaries start from the present values, so a read that leaves its target untouched
    // also leaves the member as it was.
    Point3 normal(normal_.x, normal_.y, normal_.z);
    Point3 direction(direction_.x, direction_.y, direction_.z);
    filer->ReadPoint3(&location_);
    filer->ReadPoint3(&normal);
    filer->ReadPoint3(&direction);
    normal_ = Vector3(normal.x, normal.y, normal.z);
    direction_ = Vector3(direction.x, direction.y, direction.z);
    filer->ReadDouble(&width_);
    filer->ReadHardPointerId(&parse_.textStyle);
    filer->ReadDouble(&parse_.height);
    filer->ReadInt32(&attachment_);
    filer->ReadInt32(&flowCode_);
    filer->ReadDouble(&actualHeight_);
    filer->ReadDouble(&actualWidth_);
    // The old buffer is released before the new one is taken over. If the string then fails to
    // read, the entity has no contents rather than the old ones.
    FreeContents();
    char* contents = nullptr;
    if (filer->ReadString(&contents) == kStatusOk && contents) {
        // The entity takes ownership of the string the filer handed out, so it is not freed here.
        // The size counts the closing null.
        parse_.contents = contents;
        parse_.contentsSize = std::strlen(contents) + 1;
        // The spare bytes of layout; without them the buffer stays as read (layout then inserts nothing).
        ContentsReserve(kMTextReadReserve);
    } else {
        MemFree(contents);
    }
    // A negative width is read as 0, just as in ReadGroupCodes.
    if (width_ < 0.0) width_ = 0.0;
    return filer->Status();
}

// ---- Tagged record ---------------------------------------------------------------------------------------

int EntityFormattedTextImpl::WriteGroupCodes(FilerStub* filer) {
    using namespace formatted_text_filing_detail;
    if (EntityImplWriteTagged(this, filer) != kStatusOk) return filer->Status();
    filer->WriteGroupText(kGroupCodeSubclass, kMTextSubclassMarker);
    filer->WriteGroupPoint(kMTextCodeLocation, location_.Data(), -1);
    filer->WriteGroupReal(kMTextCodeHeight, parse_.height, -1);
    filer->WriteGroupReal(kMTextCodeWidth, width_, -1);
    filer->WriteGroupInt16(kMTextCodeAttachment, static_cast<std::int16_t>(attachment_));
    filer->WriteGroupInt16(kMTextCodeFlowCode, static_cast<std::int16_t>(flowCode_));
    char* contents = StrippedCopy(this);
    if (!contents) return kStatusOutOfMemory;
    const char* rest = contents;
    std::size_t left = std::strlen(contents);
    char piece[kMTextTaggedPieceSize + 1];
    // Long contents are cut by bytes, so a cut may fall inside a format code; the reader joins the
    // pieces before anything parses them. The test is strict, so the final group is empty only for
    // empty contents. With a piece size of S, a text of 2S + 10 bytes gives two pieces and a rest
    // of 10, while one of 2S bytes gives one piece and a rest of S.
    while (left > kMTextTaggedPieceSize) {
        std::memcpy(piece, rest, kMTextTaggedPieceSize);
        piece[kMTextTaggedPieceSize] = '\0';
        filer->WriteGroupText(kMTextCodeContentsPiece, piece);
        rest += kMTextTaggedPieceSize;
        left -= kMTextTaggedPieceSize;
    }
    filer->WriteGroupText(kMTextCodeContents, rest);
    MemFree(contents);

    ApiObject* style = nullptr;
    // A style that cannot be opened ends the record with that status; the groups up to the
    // contents have already gone out by then.
    if (const int status = ObjectOpen(&style, parse_.textStyle, kOpenForRead, 0); status != kStatusOk) {
        return status;
    }
    const int variant = filer->Variant();
    TableRecordImpl* record = TableRecordImplOf(style);
    // A nonzero variant writes the optional groups even when they hold defaults. Otherwise the
    // name is left out for the style at index 0, which ReadGroupCodes fills in through
    // FirstTextStyle.
    if (variant || (record && TableRecordIndex(record) != 0)) {
        char* name = nullptr;
        if (const int status = ApiTableRecordGetName(static_cast<ApiTableRecord*>(style), &name);
            status != kStatusOk) {
            CloseOrFatal(style, __LINE__);
            return status;
        }
        filer->WriteGroupText(kMTextCodeStyleName, name);
        MemFree(name);
    }
    CloseOrFatal(style, __LINE__);
    // The normal has to go out before the direction: on reading a normal, ReadGroupCodes resets
    // the direction, and a direction written earlier would be lost.
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kMTextCodeNormal, normal_.Data(), -1);
    }
    if (variant || Vector3Differs(direction_, Vector3(1.0, 0.0, 0.0))) {
        filer->WriteGroupPoint(kMTextCodeDirection, direction_.Data(), -1);
    }
    return filer->Status();
}

int EntityFormattedTextImpl::ReadGroupCodes(FilerStub* filer) {
    using namespace formatted_text_filing_detail;
    auto* work = static_cast<char*>(MemAlloc(kMTextTaggedBufferSize));
    if (!work) return kStatusOutOfMemory;
    work[0] = '\0';
    // Counts the bytes collected so far without the null. Through the loop work[used] is the null
    // and used stays below the buffer size, which the copy after the loop relies on.
    std::size_t used = 0;
    FreeContents();
    if (EntityImplReadTagged(this, filer) != kStatusOk ||
        !GroupCodeSubclassAccept(filer, kMTextSubclassMarker)) {
        MemFree(work);
        return filer->Status();
    }
    // The writer leaves the style name out for the table's first style: without one the text takes it.
    if (parse_.textStyle == kNullObjectId) parse_.textStyle = FirstTextStyle();
    int result = kStatusOk;
    for (;;) {
        TypedValueNode node{};
        // The code is preset to the "none" value, so a read that reports success but fills in
        // nothing ends the loop too.
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        const TypedValueData& value = node.item.value;
        const double* v = value.point;
        switch (node.item.code) {
            case kMTextCodeContents:
            case kMTextCodeContentsPiece: {
                // A piece that would fill the work buffer is dropped.
                const std::size_t n = value.text ? std::strlen(value.text) : 0;
                // The strict comparison keeps one byte for the null. With B bytes in the buffer
                // and B - 10 used, a piece of 9 still fits and one of 10 does not. Both contents
                // codes are handled alike, so the text is joined in the order the groups arrive.
                if (used + n < kMTextTaggedBufferSize) {
                    std::memcpy(work + used, value.text ? value.text : "", n);
                    used += n;
                    work[used] = '\0';
                }
                break;
            }
            case kMTextCodeStyleName:
                // A name that cannot be used gives the drawing's current style, whereas a missing
                // name gives the first style of the table.
                parse_.textStyle = StyleFromName(value.text);
                break;
            case kMTextCodeLocation:
                location_ = Point3(v[0], v[1], v[2]);
                break;
            case kMTextCodeDirection:
                direction_ = Vector3(v[0], v[1], v[2]);
                break;
            case kMTextCodeHeight:
                parse_.height = value.real;
                break;
            case kMTextCodeWidth:
                width_ = value.real < 0.0 ? 0.0 : value.real;
                break;
            case kMTextCodeRotation:
                // Rotation and direction are two ways to give the same thing, so the later of the
                // two groups counts. WriteGroupCodes puts out only the direction.
                SetRotation(value.real);
                break;
            case kMTextCodeAttachment:
                // Attachment and flow code are stored without a range check; Audit is where values
                // outside the range are found and repaired.
                attachment_ = value.int16;
                break;
            case kMTextCodeFlowCode:
                flowCode_ = value.int16;
                break;
            case kMTextCodeNormal:
                // The direction becomes that of rotation 0: a 50 or 11 counts only after the normal.
                SetNormal(Vector3(v[0], v[1], v[2]));
                break;
            default:
                // An unknown code is only remembered. The loop goes on, so the groups after it are
                // still read and the text is still laid out before this status is returned.
                result = kStatusUnexpectedGroupCode;
                break;
        }
    }
    // Reaching the end of the data is the normal way out of the loop. With another bad status the
    // collected text is dropped and no layout runs, but fields already read keep their new values.
    const int status = filer->Status();
    if (status != kStatusOk && status != kStatusEndOfData) {
        MemFree(work);
        return status;
    }
    if (used > 0) {
        // The extra bytes are room for the breaks that layout inserts, and contentsSize tells
        // layout about them. The copy takes used + 1 bytes to bring the null along. A record
        // without text leaves the entity with no contents.
        auto* contents = static_cast<char*>(MemAlloc(used + kMTextContentsExtra));
        if (contents) {
            std::memcpy(contents, work, used + 1);
            parse_.contents = contents;
            parse_.contentsSize = used + kMTextContentsExtra;
        } else {
            result = kStatusOutOfMemory;
        }
    }
    MemFree(work);
    FormattedTextLayout(this);
    return result;
}

// ---- Audit -----------------------------------------------------------------------------------------------

int EntityFormattedTextImpl::Audit(ApiAuditInfo* audit) {
    using namespace formatted_text_filing_detail;
    const int fixing = AuditInfoFixRequested(AuditInfoOf(audit));
    if (fixing) {
        // Only a fixing audit changes fields, so only that one asks for write access to the whole
        // object.
        AssertWriteWhole();
    } else {
        EntityCheckOpen(this);
    }
    // The object-level audit of the root has nothing to check yet.
    int result = kStatusOk;
    // Each check hands its repair over as a function, so an audit that only reports never runs it.
    // Within one audit each fault sets the same status, so the order of the checks does not affect
    // the answer.
    auto fault = [&](auto repair) {
        if (fixing) {
            repair();
            result = kStatusAuditFixed;
        } else {
            result = kStatusAuditNotFixed;
        }
    };
    if (!Finite(location_)) fault([&] { location_ = Point3(); });
    // A vector of the wrong length is replaced and not scaled: a normal of (0, 0, 2) becomes the
    // default normal, and a direction of (0, 3, 0) becomes (1, 0, 0).
    if (!UnitVector(normal_)) fault([&] { normal_ = kEntityDefaultNormal; });
    if (!UnitVector(direction_)) fault([&] { direction_ = Vector3(1.0, 0.0, 0.0); });
    // The finite test is needed besides the comparison, because a NaN is not less than 0 and would
    // pass. A width of 0 is valid.
    if (!std::isfinite(width_) || width_ < 0.0) fault([&] { width_ = 0.0; });
    ApiObject* style = nullptr;
    // The style is opened only to learn whether its id still leads to an object, and is closed at
    // once.
    if (ObjectOpen(&style, parse_.textStyle, kOpenForRead, 0) == kStatusOk) {
        CloseOrFatal(style, __LINE__);
    } else {
        fault([&] {
            IndexIdCache cache{kLegacyKindTextStyle, {}, {}};
            ObjectId first = kNullObjectId;
            // The entity's own database comes first, since the replacement style must belong to
            // it. The current drawing serves only an entity that has no database.
            ApiDatabase* database = Database() ? Database() : CurrentDatabaseWrapper();
            ObjectIdFromIndexCached(&cache, &first, 0, database);
            parse_.textStyle = first;
        });
    }
    // Unlike the width, a height of 0 counts as a fault.
    if (!std::isfinite(parse_.height) || !(parse_.height > 0.0)) {
        fault([&] {
            ApiDatabase* database = Database() ? Database() : CurrentDatabaseWrapper();
            if (database && DatabaseHeaderVars(database)) parse_.height = database->HeaderTextHeight();
        });
    }
    if (attachment_ < kMTextAttachTopLeft || attachment_ > kMTextAttachBottomRight) {
        fault([&] { attachment_ = kMTextAttachTopLeft; });
    }
    if (flowCode_ < kMTextFlowDefault || flowCode_ > kMTextFlowCodeLast)
        fault([&] { flowCode_ = kMTextFlowDefault; });
    // This check stays last so that the layout which measures the text again works with the
    // repaired width, style, height and attachment. Returning "fixed" directly loses nothing,
    // because faults found earlier in a fixing run were repaired as well.
    if (!std::isfinite(actualHeight_) || actualHeight_ < 0.0 || !std::isfinite(actualWidth_) ||
        actualWidth_ < 0.0) {
        if (!fixing) return kStatusAuditNotFixed;
        FormattedTextLayout(this);
        return kStatusAuditFixed;
    }
    return result;
}

// ---- Listing ---------------------------------------------------------------------------------------------

int EntityFormattedTextImpl::List() {
    using namespace formatted_text_filing_detail;
    EntityCheckOpen(this);
    constexpr std::size_t kLabel = 64;
    char label[kLabel];
    // All calls share the one label buffer, so two of them in a single ConsolePrint would
    // overwrite each other. This is why the attachment and flow names below are fetched into a
    // buffer of their own.
    auto text = [&label](int item, const char* fallback) {
        return MsgTextCopyOr(kMTextMessageGroup, item, fallback, label, kLabel);
    };
    // The order follows the attachment codes, with the code less 1 as the index: code 5 gives
    // "Middle centre". These are the fallbacks for consecutive messages in the same order, so both
    // have to change together.
    static const char* const kAttachmentNames[] = {"Top left",    "Top centre",    "Top right",
                                                   "Middle left", "Middle centre", "Middle right",
                                                   "Bottom left", "Bottom centre", "Bottom right"};
    static const char* const kFlowNames[] = {"Left to right", "Right to left", "Top to bottom",
                                             "Bottom to top"};

    const Point3 p = ToUser(location_, 1);
    ConsolePrint("%16s X=%.4f  Y=%.4f  Z=%.4f\n", text(kMTextMsgLocation, "Location:"), p.x, p.y, p.z);
    ConsolePrint("%16s %.4f\n", text(kMTextMsgWidth, "Width:"), width_);
    const Point3 n = ToUser(Point3(normal_.x, normal_.y, normal_.z), 0);
    const Vector3 normal(n.x, n.y, n.z);
    ConsolePrint("%16s X=%.4f  Y=%.4f  Z=%.4f\n", text(kMTextMsgNormal, "Normal:"), n.x, n.y, n.z);
    // The rotation is listed only when the normal is parallel to the user's z axis, either way up.
    // The cross product of unit vectors is as long as the sine of their angle: (0, 0.6, 0.8) gives
    // length 0.6 and no line, (0, 0, -1) gives 0 and a line. The length test comes first because a
    // zero vector has no unit vector.
    if (!Vector3IsShorter(normal, GeomTolerance) &&
        Vector3IsShorter(Vector3Cross(Vector3Unit(normal), Vector3(0.0, 0.0, 1.0)), GeomTolerance)) {
        ConsolePrint("%16s %.4f\n", text(kMTextMsgRotation, "Rotation:"), Rotation());
    }
    ApiObject* style = nullptr;
    if (ObjectOpen(&style, parse_.textStyle, kOpenForRead, 0) == kStatusOk) {
        char* name = nullptr;
        if (ApiTableRecordGetName(static_cast<ApiTableRecord*>(style), &name) == kStatusOk && name) {
            ConsolePrint("%16s %s\n", text(kMTextMsgStyle, "Text style:"), name);
        }
        // Freed outside the test so that a name is released even when the call that returned it
        // failed.
        MemFree(name);
        CloseOrFatal(style, __LINE__);
    }
    ConsolePrint("%16s %.4f\n", text(kMTextMsgHeight, "Text height:"), parse_.height);
    // The range test guards the index into the name table; a code outside it is listed as a plain
    // number.
    if (attachment_ >= kMTextAttachTopLeft && attachment_ <= kMTextAttachBottomRight) {
        char name[kLabel];
        MsgTextCopyOr(kMTextMessageGroup, kMTextMsgAttachmentNames + attachment_ - 1,
                      kAttachmentNames[attachment_ - 1], name, kLabel);
        ConsolePrint("%16s %s\n", text(kMTextMsgAttachment, "Attachment:"), name);
    } else {
        ConsolePrint("%16s %d\n", text(kMTextMsgAttachment, "Attachment:"), attachment_);
    }
    if (flowCode_ >= kMTextFlowDefault && flowCode_ <= kMTextFlowCodeLast) {
        char name[kLabel];
        MsgTextCopyOr(kMTextMessageGroup, kMTextMsgFlowNames + flowCode_ - 1, kFlowNames[flowCode_ - 1], name,
                      kLabel);
        ConsolePrint("%16s %s\n", text(kMTextMsgFlow, "Flow direction:"), name);
    } else {
        ConsolePrint("%16s %d\n", text(kMTextMsgFlow, "Flow direction:"), flowCode_);
    }
    // Lists the text as it was given, without the breaks of layout. If memory runs out, the line
    // is printed with empty contents.
    char* contents = StrippedCopy(this);
    ConsolePrint("%16s %s\n", text(kMTextMsgContents, "Contents:"), contents ? contents : "");
    MemFree(contents);
    return kStatusOk;
}

}  // namespace drafter
