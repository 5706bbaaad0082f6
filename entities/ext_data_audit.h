// Extended data audit: the audit information every object's audit reports through, the audit of one
// object's extended data, the audit of a whole drawing's extended data and the drawing-acceptance hook.
//
// Audit information. AuditInfoStateImpl is the entity layer's implementation behind ApiAuditInfo (the
// factory makes it once AuditInfoInstall has run). It is bound to the audit command's AuditState (errors
// found, errors fixed, flag word: bit 0 fix, bit 5 pass 1) and keeps the object counter of the pass
// (AuditProgress). The wrapper's calls bind by role: attach = AuditInfoSetState, fix query =
// AuditInfoFixRequested, errors found / fixed = AuditInfoAddFound / AuditInfoAddFixed, start of pass,
// object done and print = the progress reset, step and print.
//
// One object's extended data (ExtDataStoreAudit) is checked twice over, item by item:
//  - by structure: a table-driven state machine (6 states by 16 token kinds, foundation/transition_table.h)
//    over the token of each item (its kind and the group depth after it); a transition that carries the
//    error bits counts one fault and, when fixing, the 18 rows of the repair table apply in order;
//  - by value: reals, distances, scales, points and directions are checked (AuditChecker family) and,
//    when fixing, repaired to the module's constants.
// A 1002 item whose text is not a control text ends the object's audit with 51, nothing counted for it
// and nothing written. With fixing the (repaired) list is written back; without, the store is never
// touched.
//
// The audit command's own services (its report line, progress line and follow-up, the phase texts) are
// reached through AuditCommandServicesSet, which commands/ fills; without them lines go to ErrorLogf.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/typed_value.h"
#include "foundation/transition_table.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class ExtDataStore;

// ---- Constants -----------------------------------------------------------------------------------------

// The repair value of reals and coordinates, the default of scales (and z of a repaired direction), and
// the smallest valid scale. Ours: may move, but the second must stay a valid scale.
inline constexpr double kAuditFirstConstant = 0.0;
inline constexpr double kAuditSecondConstant = 1.0;
inline constexpr double kAuditScaleLowerBound = 1.0e-10;

// Audit statuses (beside the object layer's).
inline constexpr int kStatusInvalidItemValue = 51;  // a value no reader or audit takes
inline constexpr int kStatusAuditFixed = 120;       // fault found and fixed
inline constexpr int kStatusAuditNotFixed = 122;    // fault found and not fixed
inline constexpr int kStatusAuditBadAction = 192;   // a repair row with an action outside 0..3
inline constexpr int kStatusAuditBadToken = 193;    // a token kind outside the machine's symbols

// Flag word of the audit state.
inline constexpr std::uint32_t kAuditFlagFix = 0x0001;
inline constexpr std::uint32_t kAuditFlagPassOne = 0x0020;

// Messages (data/messages/0693_ext_data_audit.txt).
inline constexpr int kAuditMessageGroup = 693;
inline constexpr int kAuditMsgPointValid = 1;
inline constexpr int kAuditMsgDirectionValid = 2;
inline constexpr int kAuditMsgRealValid = 3;
inline constexpr int kAuditMsgProgress = 4;
inline constexpr int kAuditPhaseExtData = 5;

// Item names, the fixed validation text of distances, the pair separator (at most three characters) and
// the formats of values.
inline constexpr const char* kAuditPointName = "Extended data point";
inline constexpr const char* kAuditDirectionName = "Extended data direction";
inline constexpr const char* kAuditRealName = "Extended data real";
inline constexpr const char* kAuditDistanceName = "Extended data distance";
inline constexpr const char* kAuditScaleName = "Extended data scale";
inline constexpr const char* kAuditDistanceValidText = "Not negative";
inline constexpr const char* kAuditSeparator = " - ";
inline constexpr const char* kAuditEmptyText = "";
inline constexpr const char* kAuditRealFormat = "%g";
inline constexpr const char* kAuditPointFormat = "(%g, %g, %g)";
// Texts used while no message file is open.
inline constexpr const char* kAuditPointValidText = "Finite coordinates";
inline constexpr const char* kAuditDirectionValidText = "Finite and not zero length";
inline constexpr const char* kAuditRealValidText = "Finite";
inline constexpr const char* kAuditProgressFallback = "Auditing objects.";
// The progress line is printed every this many objects.
inline constexpr int kAuditProgressEvery = 100;

// ---- The audit command's record and services ------------------------------------------------------------

struct AuditState {
    int errorsFound = 0;
    int errorsFixed = 0;
    std::uint32_t flags = 0;
};

struct AuditCommandServices {
    // One audit line (null texts print as nothing).
    void (*reportLine)(AuditState* state, const char* name, const char* value, const char* validation,
                       const char* defaultText) = nullptr;
    // The progress line (counter, text, value) and the follow-up for the audit state.
    void (*progressPrint)(int counter, const char* text, int value) = nullptr;
    void (*progressFollowUp)(AuditState* state) = nullptr;
    // The two status texts of a phase.
    int (*phaseShow)(int phase, int spare) = nullptr;
};
// Installs the services (null members print through ErrorLogf, or do nothing for the follow-up and the
// phase texts) and answers the previous ones.
AuditCommandServices AuditCommandServicesSet(const AuditCommandServices& services);

// ---- Progress ----------------------------------------------------------------------------------------

class AuditProgress {
public:
    explicit AuditProgress(int* count) : count_(count) {}
    int Count() const { return count_ ? *count_ : 0; }
    void Step() {
        if (count_) ++*count_;
    }
    void Reset() {
        if (count_) *count_ = 0;
    }
    // When the count is a multiple of 100 and a text is given: the progress line, then the follow-up.
    void Print(const char* text, AuditState* state) const;

private:
    int* count_;
};

// ---- Audit information ---------------------------------------------------------------------------------

class AuditInfoStateImpl : public AuditInfoImpl {
public:
    explicit AuditInfoStateImpl(std::uintptr_t value = 0) : value_(value), progress_(&objectsDone) {}

    int Attach(const void* commandState) override;  // AuditInfoSetState
    int FixErrors() override;                       // bit 0 of the flag word
    int ErrorsFound(int count) override;            // adds; → the count
    int ErrorsFixed(int count) override;
    int StartPass() override;              // progress reset
    int ObjectDone() override;             // progress step; → the count
    int Print(const char* text) override;  // progress print
    int Pass() override;                   // 1 with bit 5, else 2
    int Report(const char* name, const char* value, const char* validation, const char* defaultText) override;
    const void* State() override { return state_; }

    AuditState* StateRecord() const { return state_; }
    std::uintptr_t Value() const { return value_; }
    AuditProgress* Progress() { return &progress_; }

private:
    AuditState* state_ = nullptr;
    std::uintptr_t value_;
    AuditProgress progress_;
};

// Makes the factory's audit information an AuditInfoStateImpl. Installing again changes nothing.
void AuditInfoInstall();

// The operations by name, on an implementation (null: as without state) and on the holder.
int AuditInfoFixRequested(AuditInfoImpl* info);
int AuditInfoErrorsFound(AuditInfoImpl* info);
int AuditInfoErrorsFixed(AuditInfoImpl* info);
int AuditInfoAddFound(AuditInfoImpl* info, int count);
int AuditInfoAddFixed(AuditInfoImpl* info, int count);
int AuditInfoPass(AuditInfoImpl* info);
int AuditInfoReport(AuditInfoImpl* info, const char* name, const char* value, const char* validation,
                    const char* defaultText);
int AuditInfoSetState(AuditInfoImpl* info, AuditState* state);
AuditState* AuditInfoState(AuditInfoImpl* info);
inline AuditInfoImpl* AuditInfoOf(const ApiAuditInfo* holder) {
    return holder ? holder->Impl() : nullptr;
}

// ---- Value descriptions and checkers -------------------------------------------------------------------

// A value description: a text for an audit line.
class AuditValueDesc {
public:
    virtual ~AuditValueDesc() = default;
    // The text into out (size bytes, NUL-terminated); answers out.
    virtual const char* Text(char* out, std::size_t size) const = 0;
};
class AuditRealText : public AuditValueDesc {
public:
    explicit AuditRealText(double value) : value_(value) {}
    const char* Text(char* out, std::size_t size) const override;
    double Value() const { return value_; }

private:
    double value_;
};
class AuditRealValue : public AuditRealText {
public:
    using AuditRealText::AuditRealText;
};
class AuditStringValue : public AuditValueDesc {
public:
    explicit AuditStringValue(const char* text) : text_(text) {}
    const char* Text(char* out, std::size_t size) const override;

private:
    const char* text_;
};
// Two parts joined by the separator; owns neither here (both live beside it).
class AuditValuePair : public AuditValueDesc {
public:
    AuditValuePair(const AuditValueDesc* first, const AuditValueDesc* second)
        : first_(first), second_(second) {}
    const char* Text(char* out, std::size_t size) const override;

private:
    const AuditValueDesc* first_;
    const AuditValueDesc* second_;
};
class AuditValueRange : public AuditValuePair {
public:
    AuditValueRange(double low, double high) : AuditValuePair(&low_, &high_), low_(low), high_(high) {}

private:
    AuditRealText low_;
    AuditRealText high_;
};

struct AuditValueSpec {
    const AuditValueDesc* validation;
    const AuditRealValue* defaultValue;  // null: none
    const char* name;
};

// One checker per examined item, over the item's value in its list node.
class AuditChecker {
public:
    AuditChecker(AuditInfoImpl* audit, const AuditValueSpec* spec, double* value)
        : audit_(audit), spec_(spec), value_(value) {}
    virtual ~AuditChecker() = default;
    // AuditCheck: 0 when valid; else counted and reported, and repaired when fixing → status.
    int Check();
    virtual int IsValid() const = 0;
    virtual int Repair() = 0;
    // AuditCheckReport → the report's result.
    int Report();
    virtual const char* ValueText(char* out, std::size_t size) const;

protected:
    double DefaultOr(double fallback) const {
        return spec_->defaultValue ? spec_->defaultValue->Value() : fallback;
    }
    AuditInfoImpl* audit_;
    const AuditValueSpec* spec_;
    double* value_;
};
class AuditRealChecker : public AuditChecker {
public:
    using AuditChecker::AuditChecker;
    int IsValid() const override;
    int Repair() override;
};
class AuditDistanceChecker : public AuditRealChecker {
public:
    using AuditRealChecker::AuditRealChecker;
    int IsValid() const override;
};
class AuditScaleChecker : public AuditChecker {
public:
    using AuditChecker::AuditChecker;
    int IsValid() const override;
    int Repair() override;
};
class AuditPointChecker : public AuditChecker {
public:
    using AuditChecker::AuditChecker;
    int IsValid() const override;
    int Repair() override;
    const char* ValueText(char* out, std::size_t size) const override;
};
class AuditDirectionChecker : public AuditPointChecker {
public:
    using AuditPointChecker::AuditPointChecker;
    int IsValid() const override;
    int Repair() override;
};

// ---- Structure check --------------------------------------------------------------------------------------

inline constexpr int kExtDataGrammarStates = 6;
inline constexpr int kExtDataGrammarSymbols = 16;
inline constexpr int kExtDataRepairRows = 18;

// The structure machine's states: before an application, in one at depth 0, inside a group, after the end,
// and the two quiet states an unrepaired imbalance leaves (a group left open, a close too many).
enum ExtDataGrammarState : std::uint32_t {
    kXdStateStart = 0,
    kXdStateApp = 1,
    kXdStateGroup = 2,
    kXdStateEnd = 3,
    kXdStateOpenLeft = 4,
    kXdStateExtraClose = 5,
};

struct ExtDataRepairRow {
    int token;
    std::uint32_t state;  // error bits included
    int action;           // 0 none, 1 close groups, 2 undo extra closes, 3 repair the item
    std::uint32_t next;
};
extern const ExtDataRepairRow kExtDataRepairTable[kExtDataRepairRows];

// Fills the transitions (the table must be 6 by 16).
void ExtDataGrammarBuild(TransitionTable* table);

struct ExtDataGrammarParser {
    explicit ExtDataGrammarParser(const TransitionTable* table) : machine(table) {}
    TableStateMachine machine;
    TypedValueNode* application = nullptr;
    TypedValueNode* firstOpen = nullptr;
    int depth = 0;
};

// The token kind (1..15) of an item (null: the end of the list) at the depth after it.
int ExtDataToken(const TypedValueNode* item, int depth);
int ExtDataControlIsValid(const TypedValueNode* item);
int ExtDataControlIsClosing(const TypedValueNode* item);
int ExtDataControlIsOpening(const TypedValueNode* item);
// The depth change of an item (ExtDataAuditDepth).
void ExtDataAuditDepth(ExtDataGrammarParser* parser, TypedValueNode* item);

// The cursor is the link that holds the current item (the tail link at the end of the list). The
// repairs insert before the current item (a closing item: depth - 1; an opening item: depth + 1) or
// remove it (its own depth change undone). → 0, or 6 when memory runs out.
int ExtDataRepairCloseGroup(TypedValueNode*** cursor, ExtDataGrammarParser* parser);
int ExtDataRepairExtraClose(TypedValueNode*** cursor, ExtDataGrammarParser* parser);
int ExtDataRepairItem(TypedValueNode*** cursor, ExtDataGrammarParser* parser, TypedValueNode* item);

int ExtDataAuditStep(TypedValueNode*** cursor, TypedValueNode* item, AuditInfoImpl* audit,
                     ExtDataGrammarParser* parser);
int ExtDataAuditRepair(TypedValueNode*** cursor, TypedValueNode* item, int token,
                       ExtDataGrammarParser* parser);
int ExtDataAuditItemValue(TypedValueNode* item, AuditInfoImpl* audit);

// ---- Audits -------------------------------------------------------------------------------------------

// The structure and value check of a named-form list after head (repaired in place when fixing) → 0, 51,
// 192, 193 or 6.
int ExtDataListAudit(TypedValueNode* head, AuditInfoImpl* audit);
// One object's extended data → 0, 51 (unknown control text), 192, 193, or 6.
int ExtDataStoreAudit(ExtDataStore* store, ApiAuditInfo* audit, ApiObject* object);
// The extended data of every object of the drawing → 0 (124 without a drawing or its id set).
int DatabaseAuditExtData(ApiDatabase* database, ApiAuditInfo* audit);
// The object's own audit as the database's object pass runs it (installed by the audit command with
// ObjectAuditHookSet): a ray's, a construction line's or a formatted text's checks; a fault counts as found
// and, when repaired, as fixed → the checks' status (0 for an object without checks of its own).
int ObjectOwnAudit(ApiObject* object, ApiAuditInfo* info);

// ---- Drawing-acceptance hook -----------------------------------------------------------------------

class DrawingLoadHook {
public:
    virtual ~DrawingLoadHook() = default;
    // Non-zero to accept the drawing just read.
    virtual int Accept(ApiDatabase* database) = 0;
};
int DrawingLoadHookSet(DrawingLoadHook* hook);
int DrawingLoadHookClear();
int DrawingLoadHookAccepts(ApiDatabase* database);

}  // namespace drafter
