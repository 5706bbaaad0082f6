// Extended data audit.
#include "entities/ext_data_audit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "entities/construction_line.h"
#include "entities/ext_data.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/ray.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace ext_data_audit_detail {

AuditCommandServices g_services;
DrawingLoadHook* g_loadHook = nullptr;

AuditInfoImpl* MakeAuditInfo(ApiAuditInfo*) {
    return new AuditInfoStateImpl();
}

const char* Message(int item, const char* fallback) {
    return MsgTableLoaded() ? MsgTextOr(kAuditMessageGroup, item, fallback) : fallback;
}

TypedValueNode* NewControlItem(int index) {
    TypedValueNode* node = TypedValueNodeAlloc();
    if (!node) return nullptr;
    const char* text = kExtDataControlTexts[index];
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (!copy) {
        MemFree(node);
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    node->item.code = kXdControl;
    node->item.value.text = copy;
    return node;
}

// Inserts a control item before the current one; the cursor keeps pointing at the current item.
int InsertControl(TypedValueNode*** cursor, int index) {
    TypedValueNode* node = NewControlItem(index);
    if (!node) return kStatusOutOfMemory;
    node->next = **cursor;
    **cursor = node;
    *cursor = &node->next;
    return kStatusOk;
}

int IsInfinite(double v) {
    return std::isinf(v) ? 1 : 0;
}

}  // namespace ext_data_audit_detail

AuditCommandServices AuditCommandServicesSet(const AuditCommandServices& services) {
    const AuditCommandServices previous = ext_data_audit_detail::g_services;
    ext_data_audit_detail::g_services = services;
    return previous;
}

// ---- Progress ----------------------------------------------------------------------------------------

void AuditProgress::Print(const char* text, AuditState* state) const {
    const int count = Count();
    if (!text || count % kAuditProgressEvery != 0) return;
    const auto& services = ext_data_audit_detail::g_services;
    if (services.progressPrint) {
        services.progressPrint(count, text, count);
    } else {
        // A running count: the audit does not know how far it has come.
        ConsoleProgressPrint(-1, "%s %d", text, count);
    }
    if (services.progressFollowUp) services.progressFollowUp(state);
}

// ---- Audit information ---------------------------------------------------------------------------------

int AuditInfoStateImpl::Attach(const void* state) {
    // The audit command hands its AuditState record.
    commandState = state;
    state_ = static_cast<AuditState*>(const_cast<void*>(state));
    return 0;
}

int AuditInfoStateImpl::FixErrors() {
    return state_ && (state_->flags & kAuditFlagFix) ? 1 : 0;
}

int AuditInfoStateImpl::ErrorsFound(int count) {
    errorsFound += count;
    if (!state_) return errorsFound;
    state_->errorsFound += count;
    return state_->errorsFound;
}

int AuditInfoStateImpl::ErrorsFixed(int count) {
    errorsFixed += count;
    if (!state_) return errorsFixed;
    state_->errorsFixed += count;
    return state_->errorsFixed;
}

int AuditInfoStateImpl::StartPass() {
    ++passes;
    progress_.Reset();
    return 0;
}

int AuditInfoStateImpl::ObjectDone() {
    progress_.Step();
    return progress_.Count();
}

int AuditInfoStateImpl::Print(const char* text) {
    lastMessage = text;
    progress_.Print(text, state_);
    return 0;
}

int AuditInfoStateImpl::Pass() {
    return state_ && (state_->flags & kAuditFlagPassOne) ? 1 : 2;
}

int AuditInfoStateImpl::Report(const char* name, const char* value, const char* validation,
                               const char* defaultText) {
    const auto& services = ext_data_audit_detail::g_services;
    if (services.reportLine) {
        services.reportLine(state_, name, value, validation, defaultText);
        return 0;
    }
    const char* n = name ? name : "";
    // A name longer than 10 characters stands on a line of its own.
    if (std::strlen(n) > 10) {
        ErrorLogf("%s\n%-10s %s %s %s\n", n, "", value ? value : "", validation ? validation : "",
                  defaultText ? defaultText : "");
    } else {
        ErrorLogf("%-10s %s %s %s\n", n, value ? value : "", validation ? validation : "",
                  defaultText ? defaultText : "");
    }
    return 0;
}

void AuditInfoInstall() {
    AuditInfoMakerInstall(&ext_data_audit_detail::MakeAuditInfo);
}

int AuditInfoFixRequested(AuditInfoImpl* info) {
    return info ? info->FixErrors() : 0;
}
int AuditInfoErrorsFound(AuditInfoImpl* info) {
    return info ? info->ErrorsFound(0) : 0;
}
int AuditInfoErrorsFixed(AuditInfoImpl* info) {
    return info ? info->ErrorsFixed(0) : 0;
}
int AuditInfoAddFound(AuditInfoImpl* info, int count) {
    return info ? info->ErrorsFound(count) : 0;
}
int AuditInfoAddFixed(AuditInfoImpl* info, int count) {
    return info ? info->ErrorsFixed(count) : 0;
}
int AuditInfoPass(AuditInfoImpl* info) {
    return info ? info->Pass() : 2;
}
int AuditInfoReport(AuditInfoImpl* info, const char* name, const char* value, const char* validation,
                    const char* defaultText) {
    return info ? info->Report(name, value, validation, defaultText) : 0;
}
int AuditInfoSetState(AuditInfoImpl* info, AuditState* state) {
    return info ? info->Attach(state) : 0;
}
AuditState* AuditInfoState(AuditInfoImpl* info) {
    return info ? static_cast<AuditState*>(const_cast<void*>(info->State())) : nullptr;
}

// ---- Value descriptions ----------------------------------------------------------------------------------

const char* AuditRealText::Text(char* out, std::size_t size) const {
    std::snprintf(out, size, kAuditRealFormat, value_);
    return out;
}

const char* AuditStringValue::Text(char* out, std::size_t size) const {
    std::snprintf(out, size, "%s", text_ ? text_ : kAuditEmptyText);
    return out;
}

const char* AuditValuePair::Text(char* out, std::size_t size) const {
    char a[64];
    char b[64];
    std::snprintf(out, size, "%s%s%s", first_->Text(a, sizeof a), kAuditSeparator,
                  second_->Text(b, sizeof b));
    return out;
}

// ---- Checkers -------------------------------------------------------------------------------------------

int AuditChecker::Check() {
    if (IsValid()) return kStatusOk;
    AuditInfoAddFound(audit_, 1);
    const int reported = Report();
    if (!AuditInfoFixRequested(audit_)) return reported;
    const int status = Repair();
    if (status != kStatusOk) return status;
    AuditInfoAddFixed(audit_, 1);
    return kStatusOk;
}

int AuditChecker::Report() {
    char value[128];
    char validation[128];
    char defaultText[64];
    return AuditInfoReport(
        audit_, spec_->name, ValueText(value, sizeof value),
        spec_->validation ? spec_->validation->Text(validation, sizeof validation) : nullptr,
        spec_->defaultValue ? spec_->defaultValue->Text(defaultText, sizeof defaultText) : nullptr);
}

const char* AuditChecker::ValueText(char* out, std::size_t size) const {
    std::snprintf(out, size, kAuditRealFormat, *value_);
    return out;
}

int AuditRealChecker::IsValid() const {
    // A NaN passes this test: only infinities are faults.
    return ext_data_audit_detail::IsInfinite(*value_) ? 0 : 1;
}
int AuditRealChecker::Repair() {
    *value_ = DefaultOr(kAuditFirstConstant);
    return kStatusOk;
}

int AuditDistanceChecker::IsValid() const {
    return !ext_data_audit_detail::IsInfinite(*value_) && !(*value_ < 0.0) ? 1 : 0;
}

int AuditScaleChecker::IsValid() const {
    const double v = *value_;
    if (std::isnan(v) || std::isinf(v) || v == 0.0) return 0;
    return v >= kAuditScaleLowerBound && v <= 1.0 ? 1 : 0;
}
int AuditScaleChecker::Repair() {
    *value_ = DefaultOr(kAuditSecondConstant);
    return kStatusOk;
}

int AuditPointChecker::IsValid() const {
    for (int i = 0; i < 3; ++i) {
        if (ext_data_audit_detail::IsInfinite(value_[i])) return 0;
    }
    return 1;
}
int AuditPointChecker::Repair() {
    value_[0] = value_[1] = value_[2] = kAuditFirstConstant;
    return kStatusOk;
}
const char* AuditPointChecker::ValueText(char* out, std::size_t size) const {
    std::snprintf(out, size, kAuditPointFormat, value_[0], value_[1], value_[2]);
    return out;
}

int AuditDirectionChecker::IsValid() const {
    if (!AuditPointChecker::IsValid()) return 0;
    const double lengthSquared = value_[0] * value_[0] + value_[1] * value_[1] + value_[2] * value_[2];
    return lengthSquared > 0.0 ? 1 : 0;  // a NaN fails the comparison
}
int AuditDirectionChecker::Repair() {
    value_[0] = kAuditFirstConstant;
    value_[1] = kAuditFirstConstant;
    value_[2] = kAuditSecondConstant;
    return kStatusOk;
}

// ---- Structure check ----------------------------------------------------------------------------------

namespace ext_data_audit_detail {
constexpr std::uint32_t E = kTransitionErrorBits;
// Next states by state (rows) and token kind (columns 0..15; 0 is no token).
// Token kinds: 1-3 application, 4-6 closing, 7-9 opening, 10-12 other, 13-15 end; each by depth < 0, = 0, >
// 0.
constexpr std::uint32_t kTransitions[kExtDataGrammarStates][kExtDataGrammarSymbols] = {
    // Start: anything before the first application is a stray item.
    {0, 5, 1, 4, 0 | E, 0 | E, 0 | E, 0 | E, 0 | E, 0 | E, 0 | E, 0 | E, 0 | E, 3, 3, 3},
    // In an application at depth 0.
    {0, 5 | E, 1, 4 | E, 5 | E, 1, 2, 5 | E, 1, 2, 5 | E, 1, 2, 3 | E, 3, 3 | E},
    // Inside a group.
    {0, 5 | E, 1, 4 | E, 5 | E, 1, 2, 5 | E, 1, 2, 5 | E, 1, 2, 3 | E, 3, 3 | E},
    // After the end.
    {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    // A group left open and not repaired: quiet until the depth comes back to 0.
    {0, 5, 1, 4, 5, 1, 4, 5, 1, 4, 5, 1, 4, 3, 3, 3},
    // A close too many and not repaired: quiet likewise.
    {0, 5, 1, 4, 5, 1, 4, 5, 1, 4, 5, 1, 4, 3, 3, 3},
};
}  // namespace ext_data_audit_detail

const ExtDataRepairRow kExtDataRepairTable[kExtDataRepairRows] = {
    // A closing item too many inside an application: open a group before it.
    {4, kXdStateExtraClose | kTransitionErrorBits, 2, kXdStateApp},
    // A new application while a group of the previous one is open: close it first.
    {3, kXdStateOpenLeft | kTransitionErrorBits, 1, kXdStateApp},
    // The list ends with a group open: close it at the end.
    {15, kXdStateEnd | kTransitionErrorBits, 1, kXdStateEnd},
    // Below depth 0 at an application, an opening or another item, or the end: open groups before it.
    {1, kXdStateExtraClose | kTransitionErrorBits, 2, kXdStateApp},
    {7, kXdStateExtraClose | kTransitionErrorBits, 2, kXdStateApp},
    {10, kXdStateExtraClose | kTransitionErrorBits, 2, kXdStateApp},
    {13, kXdStateEnd | kTransitionErrorBits, 2, kXdStateEnd},
    // Items before the first application are taken out.
    {4, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {5, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {6, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {7, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {8, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {9, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {10, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {11, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    {12, kXdStateStart | kTransitionErrorBits, 3, kXdStateStart},
    // Settling rows: after the repairs above the application and the end need nothing more.
    {3, kXdStateApp, 0, kXdStateApp},
    {15, kXdStateEnd, 0, kXdStateEnd},
};

void ExtDataGrammarBuild(TransitionTable* table) {
    for (int s = 0; s < kExtDataGrammarStates; ++s) {
        for (int t = 0; t < kExtDataGrammarSymbols; ++t)
            table->Set(s, t, ext_data_audit_detail::kTransitions[s][t]);
    }
}

int ExtDataControlIsValid(const TypedValueNode* item) {
    const char* text = item->item.value.text;
    if (!text) return 0;
    for (int i = 0; i < kExtDataControlCount; ++i) {
        if (std::strcmp(text, kExtDataControlTexts[i]) == 0) return 1;
    }
    return 0;
}

int ExtDataControlIsClosing(const TypedValueNode* item) {
    const char* text = item->item.value.text;
    return text && std::strcmp(text, kExtDataControlTexts[1]) == 0 ? 1 : 0;
}

int ExtDataControlIsOpening(const TypedValueNode* item) {
    const char* text = item->item.value.text;
    return text && std::strcmp(text, kExtDataControlTexts[0]) == 0 ? 1 : 0;
}

int ExtDataToken(const TypedValueNode* item, int depth) {
    int base = 10;
    if (!item) {
        base = 13;
    } else if (item->item.code == kXdApplication) {
        base = 1;
    } else if (item->item.code == kXdControl && ExtDataControlIsClosing(item)) {
        base = 4;
    } else if (item->item.code == kXdControl && ExtDataControlIsOpening(item)) {
        base = 7;
    }
    return base + (depth < 0 ? 0 : depth == 0 ? 1 : 2);
}

void ExtDataAuditDepth(ExtDataGrammarParser* parser, TypedValueNode* item) {
    if (!item) return;
    if (item->item.code == kXdApplication) {
        parser->application = item;
        parser->firstOpen = nullptr;
    } else if (item->item.code == kXdControl && ExtDataControlIsClosing(item)) {
        --parser->depth;
    } else if (item->item.code == kXdControl && ExtDataControlIsOpening(item)) {
        ++parser->depth;
        if (!parser->firstOpen) parser->firstOpen = item;
    }
}

int ExtDataRepairCloseGroup(TypedValueNode*** cursor, ExtDataGrammarParser* parser) {
    const int status = ext_data_audit_detail::InsertControl(cursor, 1);
    if (status == kStatusOk) --parser->depth;
    return status;
}

int ExtDataRepairExtraClose(TypedValueNode*** cursor, ExtDataGrammarParser* parser) {
    const int status = ext_data_audit_detail::InsertControl(cursor, 0);
    if (status == kStatusOk) ++parser->depth;
    return status;
}

int ExtDataRepairItem(TypedValueNode*** cursor, ExtDataGrammarParser* parser, TypedValueNode* item) {
    if (!item || **cursor != item) return kStatusOk;
    if (item->item.code == kXdControl && ExtDataControlIsClosing(item)) ++parser->depth;
    if (item->item.code == kXdControl && ExtDataControlIsOpening(item)) --parser->depth;
    if (parser->firstOpen == item) parser->firstOpen = nullptr;
    if (parser->application == item) parser->application = nullptr;
    **cursor = item->next;
    item->next = nullptr;
    ExtDataListFree(item);
    return kStatusOk;
}

int ExtDataAuditRepair(TypedValueNode*** cursor, TypedValueNode* item, int token,
                       ExtDataGrammarParser* parser) {
    for (const ExtDataRepairRow& row : kExtDataRepairTable) {
        if (row.token != token || row.state != parser->machine.State()) continue;
        int status = kStatusOk;
        switch (row.action) {
            case 0:
                break;
            case 1:
                do {
                    status = ExtDataRepairCloseGroup(cursor, parser);
                } while (status == kStatusOk && parser->depth > 0);
                break;
            case 2:
                do {
                    status = ExtDataRepairExtraClose(cursor, parser);
                } while (status == kStatusOk && parser->depth < 0);
                break;
            case 3:
                status = ExtDataRepairItem(cursor, parser, item);
                break;
            default:
                return kStatusAuditBadAction;
        }
        if (status != kStatusOk) return status;
        parser->machine.SetState(row.next);
    }
    return kStatusOk;
}

int ExtDataAuditStep(TypedValueNode*** cursor, TypedValueNode* item, AuditInfoImpl* audit,
                     ExtDataGrammarParser* parser) {
    ExtDataAuditDepth(parser, item);
    const int token = ExtDataToken(item, parser->depth);
    std::uint32_t state = 0;
    if (!parser->machine.Step(token, &state)) return kStatusAuditBadToken;
    if ((state & kTransitionErrorBits) != 0) {
        AuditInfoAddFound(audit, 1);
        if (AuditInfoFixRequested(audit)) {
            const int status = ExtDataAuditRepair(cursor, item, token, parser);
            if (status != kStatusOk) return status;
            AuditInfoAddFixed(audit, 1);
        }
        parser->machine.ClearErrors();
    }
    return kStatusOk;
}

int ExtDataAuditItemValue(TypedValueNode* item, AuditInfoImpl* audit) {
    const int code = item->item.code;
    if (code == kXdControl) return ExtDataControlIsValid(item) ? kStatusOk : kStatusInvalidItemValue;
    double* value = item->item.value.point;
    const AuditStringValue pointText(
        ext_data_audit_detail::Message(kAuditMsgPointValid, kAuditPointValidText));
    const AuditStringValue directionText(
        ext_data_audit_detail::Message(kAuditMsgDirectionValid, kAuditDirectionValidText));
    const AuditStringValue realText(ext_data_audit_detail::Message(kAuditMsgRealValid, kAuditRealValidText));
    const AuditStringValue distanceText(kAuditDistanceValidText);
    const AuditValueRange scaleText(kAuditFirstConstant, kAuditSecondConstant);
    const AuditRealValue first(kAuditFirstConstant);
    const AuditRealValue second(kAuditSecondConstant);
    const int family = code % 10;
    if (code >= 1010 && code <= 1033 && family <= 3) {
        if (family == 3) {
            const AuditValueSpec spec{&directionText, &first, kAuditDirectionName};
            AuditDirectionChecker checker(audit, &spec, value);
            return checker.Check();
        }
        const AuditValueSpec spec{&pointText, &first, kAuditPointName};
        AuditPointChecker checker(audit, &spec, value);
        return checker.Check();
    }
    if (code == 1040) {
        const AuditValueSpec spec{&realText, &first, kAuditRealName};
        AuditRealChecker checker(audit, &spec, &item->item.value.real);
        return checker.Check();
    }
    if (code == 1041) {
        const AuditValueSpec spec{&distanceText, &first, kAuditDistanceName};
        AuditDistanceChecker checker(audit, &spec, &item->item.value.real);
        return checker.Check();
    }
    if (code == 1042) {
        const AuditValueSpec spec{&scaleText, &second, kAuditScaleName};
        AuditScaleChecker checker(audit, &spec, &item->item.value.real);
        return checker.Check();
    }
    return kStatusOk;
}

// ---- Audits -------------------------------------------------------------------------------------------

int ExtDataListAudit(TypedValueNode* head, AuditInfoImpl* audit) {
    TransitionTable table(kExtDataGrammarStates, kExtDataGrammarSymbols);
    ExtDataGrammarBuild(&table);
    ExtDataGrammarParser parser(&table);
    TypedValueNode** cursor = &head->next;
    while (*cursor) {
        TypedValueNode* item = *cursor;
        int result = ExtDataAuditStep(&cursor, item, audit, &parser);
        if (result != kStatusOk) return result;
        if (*cursor != item) continue;  // the repair took the item out
        result = ExtDataAuditItemValue(item, audit);
        if (result != kStatusOk) return result;
        cursor = &item->next;
    }
    return ExtDataAuditStep(&cursor, nullptr, audit, &parser);
}

namespace ext_data_audit_detail {

// Removes the sections whose application record does not open (lost from a damaged drawing). The list the
// audit reads carries their items without an application, so it took them out as belonging to none; the
// list written back cannot name such a section, so it goes here → the count removed.
int OrphanSectionsRemove(ExtDataStore* store, ApiObject* object) {
    std::vector<ObjectId> orphans;
    for (const ExtDataSection* section = store->First(); section; section = section->next) {
        ApiTableRecord* record = nullptr;
        if (section->application != kNullObjectId &&
            ObjectOpenAsTableRecord(&record, section->application, kOpenForRead, 0) == kStatusOk) {
            ObjectClose(record);
            continue;
        }
        orphans.push_back(section->application);
    }
    for (const ObjectId application : orphans) ExtDataStoreRemoveSection(store, application, nullptr);
    if (!orphans.empty() && object) {
        if (DbObjectImpl* impl = ObjectImpl(object)) DbObjectMarkExtDataChanged(impl);
    }
    return static_cast<int>(orphans.size());
}

}  // namespace ext_data_audit_detail

int ExtDataStoreAudit(ExtDataStore* store, ApiAuditInfo* holder, ApiObject* object) {
    AuditInfoImpl* audit = AuditInfoOf(holder);
    TypedValueNode head{};
    ExtDataStoreGetAllItems(store, &head);  // items whose record does not open are simply absent
    if (!head.next) return kStatusOk;
    const int fixedBefore = AuditInfoErrorsFixed(audit);
    const int result = ExtDataListAudit(&head, audit);
    if (result == kStatusOk && AuditInfoFixRequested(audit) &&
        ExtDataStoreSetItems(store, head.next, store->Database(), object) != kStatusOk) {
        // A refused list leaves the store as it was: its repairs were not made, so they are not counted.
        AuditInfoAddFixed(audit, fixedBefore - AuditInfoErrorsFixed(audit));
    } else if (result == kStatusOk && AuditInfoFixRequested(audit)) {
        ext_data_audit_detail::OrphanSectionsRemove(store, object);
    }
    ExtDataListFree(head.next);
    return result;
}

int ObjectOwnAudit(ApiObject* object, ApiAuditInfo* info) {
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl || !info) return kStatusOk;
    int status = kStatusOk;
    if (auto* ray = dynamic_cast<EntityRayImpl*>(impl))
        status = ray->Audit(info);
    else if (auto* line = dynamic_cast<EntityConstructionLineImpl*>(impl))
        status = line->Audit(info);
    else if (auto* text = dynamic_cast<EntityFormattedTextImpl*>(impl))
        status = text->Audit(info);
    if (status == kStatusAuditFixed || status == kStatusAuditNotFixed) ApiAuditInfoErrorsFound(info, 1);
    if (status == kStatusAuditFixed) ApiAuditInfoErrorsFixed(info, 1);
    return status;
}

int DatabaseAuditExtData(ApiDatabase* database, ApiAuditInfo* holder) {
    AuditInfoImpl* audit = AuditInfoOf(holder);
    DatabaseImpl* impl = database ? DatabaseImplOf(database) : nullptr;
    HandleTable* handles = impl ? impl->Handles() : nullptr;
    if (!handles) return kStatusNoHandle;
    if (audit) audit->StartPass();
    const auto& services = ext_data_audit_detail::g_services;
    if (services.phaseShow) services.phaseShow(kAuditPhaseExtData, 0);
    const char* progress = ext_data_audit_detail::Message(kAuditMsgProgress, kAuditProgressFallback);
    IdSetIterator* iterator = nullptr;
    if (IdSetIterCreate(handles, &iterator) != kStatusOk || !iterator) return kStatusOutOfMemory;
    for (; !IdSetIterDone(iterator); IdSetIterNext(iterator)) {
        HandleNode* node = HandleNodeResolve(IdSetIterCurrent(iterator));
        ApiObject* object = nullptr;
        if (!node || ObjectLoad(node, &object) != kStatusOk || !object) continue;
        DbObjectImpl* objectImpl = ObjectImpl(object);
        if (!objectImpl) continue;
        const int fixing = AuditInfoFixRequested(audit);
        bool opened = false;
        bool upgraded = false;
        bool usable = true;
        if (objectImpl->OpenMode() == kOpenModeClosed) {
            ApiObject* openedObject = nullptr;
            usable = ObjectOpen(&openedObject, ObjectIdFromNode(node), fixing ? kOpenForWrite : kOpenForRead,
                                0) == kStatusOk;
            opened = usable;
        } else if (fixing && !objectImpl->IsWriteOpen()) {
            usable = objectImpl->UpgradeOpen() == kStatusOk;
            upgraded = usable;
        }
        // An object that could not be opened as the audit needs is skipped, but counted.
        if (usable) {
            ObjectBase* data = DbObjectGetExtData(objectImpl);
            auto* store = static_cast<ExtDataStore*>(KindCast(data, ClassTraits<ExtDataStore>::Desc()));
            if (store) ExtDataStoreAudit(store, holder, object);
            if (opened) ObjectClose(object);
            if (upgraded) objectImpl->DowngradeOpen();
        }
        if (audit) {
            audit->ObjectDone();
            audit->Print(progress);
        }
    }
    IdSetIterDestroy(iterator);
    ConsoleProgressEnd();
    DatabaseUnreadObjectsReport(impl);
    return kStatusOk;
}

// ---- Drawing-acceptance hook -----------------------------------------------------------------------

int DrawingLoadHookSet(DrawingLoadHook* hook) {
    ext_data_audit_detail::g_loadHook = hook;
    return 0;
}

int DrawingLoadHookClear() {
    ext_data_audit_detail::g_loadHook = nullptr;
    return 0;
}

int DrawingLoadHookAccepts(ApiDatabase* database) {
    DrawingLoadHook* hook = ext_data_audit_detail::g_loadHook;
    if (!hook) return 1;
    return hook->Accept(database) ? 1 : 0;
}

}  // namespace drafter
