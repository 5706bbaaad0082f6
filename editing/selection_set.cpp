// Selection sets (selection_set.h).
#include "editing/selection_set.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "editing/editing_hooks.h"
#include "editing/pick_info.h"
#include "editing/viewport_sets.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "foundation/stream_helpers.h"

namespace drafter {

// The live slots by entity, each with its pick token (so equality needs no read of the stream), in
// ascending slot order; and the number of live slots. An open-addressed table of one bucket per entity
// (linear probing, power-of-two size, entity 0 marks an empty bucket): an entity with one live slot keeps it
// in the bucket; only an entity with several spills them to a vector of its own, so a set of distinct
// entities makes no allocation per member.
struct SelSetIndex {
    struct Entry {
        std::int32_t slot;
        std::uint32_t pick;
    };
    // 12 bytes: an entity with one live slot keeps it in one; with several, one.slot is -1 - the index of
    // their spill vector.
    struct Bucket {
        ObjectId entity = 0;
        Entry one{};
        std::int32_t Spill() const { return one.slot < 0 ? -1 - one.slot : -1; }
    };
    std::vector<Bucket> buckets;
    int shift = 32;         // 32 - log2(bucket count)
    std::int32_t used = 0;  // buckets holding an entity
    std::vector<std::vector<Entry>> spills;
    std::vector<std::int32_t> freeSpills;
    std::int32_t live = 0;

    std::size_t Mask() const { return buckets.size() - 1; }
    // The entity's low bits place it within a run of the table's size, the high bits, scattered, move the
    // run: entities of neighbouring ids (a window's members are mostly that) land in neighbouring buckets,
    // so filling and probing walk the table in order instead of missing the cache at every member, while
    // ids in any stride still spread over the whole table.
    std::size_t Home(ObjectId entity) const {
        if (shift >= 32) return 0;
        const ObjectId high = entity >> (32 - shift);
        return static_cast<std::size_t>(entity + high * 0x9E3779B1u) & Mask();
    }

    // The bucket of the entity, or null (always for 0, which marks empty buckets).
    Bucket* Find(ObjectId entity) {
        if (buckets.empty() || entity == 0) return nullptr;
        for (std::size_t i = Home(entity);; i = (i + 1) & Mask()) {
            if (buckets[i].entity == entity) return &buckets[i];
            if (buckets[i].entity == 0) return nullptr;
        }
    }

    // Room for n entities without growing (at most three quarters full).
    void Reserve(std::size_t n) {
        std::size_t size = 16;
        int bits = 4;
        while (size * 3 < n * 4) {
            size *= 2;
            ++bits;
        }
        if (size <= buckets.size()) return;
        std::vector<Bucket> old(size);
        old.swap(buckets);
        shift = 32 - bits;
        for (const Bucket& b : old)
            if (b.entity != 0) {
                std::size_t i = Home(b.entity);
                while (buckets[i].entity != 0) i = (i + 1) & Mask();
                buckets[i] = b;
            }
    }

    // The entity's bucket (its entry unset when new; *made says which).
    Bucket* FindOrMake(ObjectId entity, bool* made) {
        if (Bucket* b = Find(entity)) {
            *made = false;
            return b;
        }
        // Room is checked here first: Reserve works the size out from the smallest table each time.
        const std::size_t wanted = static_cast<std::size_t>(used) + 1;
        if (wanted * 4 > buckets.size() * 3) Reserve(wanted);
        std::size_t i = Home(entity);
        while (buckets[i].entity != 0) i = (i + 1) & Mask();
        buckets[i].entity = entity;
        ++used;
        *made = true;
        return &buckets[i];
    }

    // Empties the bucket, shifting back the buckets of its probe run so that no look-up stops short.
    void Erase(Bucket* b) {
        std::size_t hole = static_cast<std::size_t>(b - buckets.data());
        for (std::size_t j = (hole + 1) & Mask(); buckets[j].entity != 0; j = (j + 1) & Mask()) {
            const std::size_t home = Home(buckets[j].entity);
            if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
                buckets[hole] = buckets[j];
                hole = j;
            }
        }
        buckets[hole] = Bucket{};
        --used;
    }

    std::int32_t SpillTake() {
        if (!freeSpills.empty()) {
            const std::int32_t at = freeSpills.back();
            freeSpills.pop_back();
            return at;
        }
        spills.emplace_back();
        return static_cast<std::int32_t>(spills.size() - 1);
    }

    void SpillGive(std::int32_t at) {
        spills[static_cast<std::size_t>(at)].clear();
        freeSpills.push_back(at);
    }

    void Clear() {
        std::fill(buckets.begin(), buckets.end(), Bucket{});
        used = 0;
        spills.clear();
        freeSpills.clear();
        live = 0;
    }
};

namespace {

SelectionSetHooks g_hooks;
// The process-wide counter of member files: every set created gets the next number in its file's name.
std::uint32_t g_fileCounter = kSelSetFileCounterStart;

[[noreturn]] void FileFatal(int code) {
    FatalReport("selection set file error %d", code);
}

void Reset(SelectionSet* set) {
    set->file = nullptr;
    set->count = 0;
    set->cursor = 0;
    set->unique = 1;
    set->lowestDeleted = -1;
    set->index = nullptr;
}

// A member is four little-endian words: viewports, entity, pick, spare. Each word is put and got in one
// expression, which the compiler makes a single move (the loops over bytes it did not).
void PutWord(unsigned char* out, std::uint32_t word) {
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
    out[2] = static_cast<unsigned char>(word >> 16);
    out[3] = static_cast<unsigned char>(word >> 24);
}
std::uint32_t GetWord(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

void Encode(const SelectionMember& m, unsigned char out[kSelSetMemberSize]) {
    PutWord(out, m.viewports);
    PutWord(out + 4, m.entity);
    PutWord(out + 8, m.pick);
    PutWord(out + 12, m.spare);
}

SelectionMember Decode(const unsigned char in[kSelSetMemberSize]) {
    SelectionMember m;
    m.viewports = GetWord(in);
    m.entity = GetWord(in + 4);
    m.pick = GetWord(in + 8);
    m.spare = GetWord(in + 12);
    return m;
}

// Positions the stream at slot i: non-zero when there is no stream or i lies outside the slots.
int MemberSeek(SelectionSet* set, std::int32_t i) {
    if (!set || !set->file || i < 0 || i >= set->count) return 1;
    return StreamSeek(set->file, static_cast<long>(i) * kSelSetMemberSize, 0) == 0 ? 0 : 1;
}

void WriteMember(SelectionSet* set, const SelectionMember& m, int fatalCode) {
    unsigned char bytes[kSelSetMemberSize];
    Encode(m, bytes);
    if (StreamWrite(bytes, 1, kSelSetMemberSize, set->file) != kSelSetMemberSize) FileFatal(fatalCode);
}

void MemberRetain(const SelectionMember& m) {
    PickInfoAddRef(PickInfoFromToken(m.pick));
}

void MemberRelease(const SelectionMember& m) {
    PickInfoRelease(PickInfoFromToken(m.pick));
}

int IsNested(const PickInfo* pick) {
    return pick && pick->kind == kPickNested ? 1 : 0;
}

// The equality rule on entity and pick tokens.
int Equal(ObjectId entityA, std::uint32_t pickA, ObjectId entityB, std::uint32_t pickB) {
    if (entityA != entityB) return 0;
    if (pickA == pickB) return 1;
    const PickInfo* a = PickInfoFromToken(pickA);
    const PickInfo* b = PickInfoFromToken(pickB);
    if (a == b) return 1;
    if (!IsNested(a) && !IsNested(b)) return 1;
    if (IsNested(a) && IsNested(b)) {
        const auto* blockA = static_cast<const PickNestedBlock*>(a->payload);
        const auto* blockB = static_cast<const PickNestedBlock*>(b->payload);
        if (!blockA || !blockB) return blockA == blockB ? 1 : 0;
        return NamePathEqual(&blockA->path, &blockB->path);
    }
    return 0;
}

bool SlotBefore(const SelSetIndex::Entry& e, std::int32_t s) {
    return e.slot < s;
}

void IndexAdd(SelectionSet* set, std::int32_t slot, const SelectionMember& m) {
    if (m.entity == 0 || !set->index) return;
    SelSetIndex& index = *set->index;
    const SelSetIndex::Entry entry{slot, m.pick};
    ++index.live;
    bool made = false;
    SelSetIndex::Bucket* const b = index.FindOrMake(m.entity, &made);
    if (made) {
        b->one = entry;
        return;
    }
    std::int32_t spill = b->Spill();
    if (spill < 0) {
        spill = index.SpillTake();  // may grow spills, not buckets: b stays valid
        index.spills[static_cast<std::size_t>(spill)].push_back(b->one);
        b->one = {-1 - spill, 0};
    }
    auto& entries = index.spills[static_cast<std::size_t>(spill)];
    if (entries.back().slot < slot)
        entries.push_back(entry);
    else
        entries.insert(std::lower_bound(entries.begin(), entries.end(), slot, SlotBefore), entry);
}

void IndexDrop(SelectionSet* set, std::int32_t slot, ObjectId entity) {
    if (entity == 0 || !set->index) return;
    SelSetIndex& index = *set->index;
    SelSetIndex::Bucket* const b = index.Find(entity);
    if (!b) return;
    const std::int32_t spill = b->Spill();
    if (spill < 0) {
        if (b->one.slot != slot) return;
        index.Erase(b);
        --index.live;
        return;
    }
    auto& entries = index.spills[static_cast<std::size_t>(spill)];
    const auto at = std::lower_bound(entries.begin(), entries.end(), slot, SlotBefore);
    if (at == entries.end() || at->slot != slot) return;
    entries.erase(at);
    --index.live;
    if (entries.size() == 1) {
        b->one = entries.front();
        index.SpillGive(spill);
    }
}

// The entries of one entity, in ascending slot order (empty when it has none).
struct EntrySpan {
    const SelSetIndex::Entry* first = nullptr;
    const SelSetIndex::Entry* last = nullptr;
    const SelSetIndex::Entry* begin() const { return first; }
    const SelSetIndex::Entry* end() const { return last; }
    bool empty() const { return first == last; }
};

EntrySpan EntriesOf(const SelectionSet* set, ObjectId entity) {
    if (!set || !set->index) return {};
    const SelSetIndex::Bucket* const b = set->index->Find(entity);
    if (!b) return {};
    const std::int32_t spill = b->Spill();
    if (spill < 0) return {&b->one, &b->one + 1};
    const auto& entries = set->index->spills[static_cast<std::size_t>(spill)];
    return {entries.data(), entries.data() + entries.size()};
}

// The last live slot equal to m (other than skip) → its slot, or -1.
std::int32_t FindLast(const SelectionSet* set, const SelectionMember& m, std::int32_t skip) {
    const EntrySpan entries = EntriesOf(set, m.entity);
    for (const SelSetIndex::Entry* e = entries.end(); e != entries.begin();) {
        --e;
        if (e->slot != skip && Equal(m.entity, m.pick, m.entity, e->pick)) return e->slot;
    }
    return -1;
}

// Sizes dst's index for the live members of src, so that copying them over never regrows it.
void IndexReserveFor(SelectionSet* dst, const SelectionSet* src) {
    if (dst->index && src && src->index) dst->index->Reserve(static_cast<std::size_t>(src->index->live));
}

// After the count shrank: no deleted slot below the count is known when the lowest one lies beyond it.
void LowestDeletedTrim(SelectionSet* set) {
    if (set->lowestDeleted >= set->count) set->lowestDeleted = -1;
}

void DeletedAt(SelectionSet* set, std::int32_t slot) {
    if (set->lowestDeleted == -1 || set->lowestDeleted > slot) set->lowestDeleted = slot;
}

void CopyMembers(SelectionSet* dst, SelectionSet* src) {
    if (dst == src || !src) return;
    SelSetFree(dst);
    SelSetCreate(dst);
    IndexReserveFor(dst, src);
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(src, &slot, &m) == 0;) SelSetAppend(dst, m);
    dst->unique = src->unique;
}

}  // namespace

// ---- Members ----------------------------------------------------------------------------------------------

ViewportSetNode* SelSetMemberViewports(const SelectionMember& member) {
    return ViewportSetFromToken(member.viewports);
}

PickInfo* SelSetMemberPick(const SelectionMember& member) {
    return PickInfoFromToken(member.pick);
}

SelectionMember SelSetMemberMake(ViewportSetNode* viewports, ObjectId entity, PickInfo* pick) {
    SelectionMember m;
    m.viewports = ViewportSetToken(viewports);
    m.entity = entity;
    m.pick = PickInfoToken(pick);
    return m;
}

SelectionSetHooks SelectionSetHooksInstall(const SelectionSetHooks& hooks) {
    const SelectionSetHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

// ---- Life and basic access --------------------------------------------------------------------------------

PagedFile* SelSetCreate(SelectionSet* set) {
    Reset(set);
    char name[kSelSetFileNameMax + 1];
    std::snprintf(name, sizeof name, kSelSetFileNameTemplate, g_fileCounter);
    ++g_fileCounter;
    set->file = TempFileOpenNamed(name);
    if (set->file) set->index = new SelSetIndex;
    return set->file;
}

SelectionSet* SelSetNew() {
    auto* set = static_cast<SelectionSet*>(MemAllocZeroed(sizeof(SelectionSet)));
    SelSetCreate(set);
    return set;
}

void SelSetDelete(SelectionSet* set) {
    if (!set) return;
    SelSetFree(set);
    MemFree(set);
}

int SelSetIsClosed(const SelectionSet* set) {
    return !set || !set->file ? 1 : 0;
}

int SelSetIsEmpty(const SelectionSet* set) {
    return SelSetCount(set) > 0 ? 0 : 1;
}

int SelSetNext(SelectionSet* set, std::int32_t* cursor, SelectionMember* member) {
    while (SelSetReadEntry(set, *cursor + 1, member) == 0) {
        ++*cursor;
        if (member->entity != 0) return 0;
    }
    return -1;
}

int SelSetReadEntry(SelectionSet* set, std::int32_t i, SelectionMember* member) {
    if (MemberSeek(set, i) != 0) return -1;
    unsigned char bytes[kSelSetMemberSize];
    if (StreamRead(bytes, 1, kSelSetMemberSize, set->file) != kSelSetMemberSize) FileFatal(kSelSetFatalRead);
    *member = Decode(bytes);
    return 0;
}

void SelSetReserve(SelectionSet* set, std::int32_t more) {
    if (set && set->index && more > 0)
        set->index->Reserve(static_cast<std::size_t>(set->index->used) + static_cast<std::size_t>(more));
}

void SelSetFree(SelectionSet* set) {
    if (!set) return;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) MemberRelease(m);
    if (set->file) StreamCloseAndDelete(set->file);
    delete set->index;
    Reset(set);
}

void SelSetFreeRestore(SelectionSet* set, int mode) {
    if (!set || !set->file) FileFatal(kSelSetFatalNoFile);
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
        ViewportSetNode* const node = SelSetMemberViewports(m);
        if (mode != 0 && node && g_hooks.unhighlight) g_hooks.unhighlight(m.entity, node);
        MemberRelease(m);
    }
    StreamClearError(set->file);
    StreamTruncate(set->file);
    set->count = 0;
    set->cursor = 0;
    set->unique = 1;
    set->lowestDeleted = -1;
    set->index->Clear();
}

int SelSetForEach(SelectionSet* set, int operation, int restamp) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
        if (restamp) {
            m.viewports = ViewportSetToken(g_hooks.viewportSetAll ? g_hooks.viewportSetAll() : nullptr);
            SelSetWriteAt(set, slot, m);
        }
        ViewportSetNode* const node = SelSetMemberViewports(m);
        switch (operation) {
            case kSelSetOpRedraw:
                if (g_hooks.redraw) g_hooks.redraw(m.entity);
                break;
            case kSelSetOpErase:
                if (g_hooks.erase) g_hooks.erase(m.entity);
                break;
            case kSelSetOpHighlight:
                if (node) {
                    if (g_hooks.highlightIn) g_hooks.highlightIn(m.entity, node, 0);
                } else if (g_hooks.highlight) {
                    m.viewports = ViewportSetToken(g_hooks.highlight(m.entity));
                    SelSetWriteAt(set, slot, m);
                }
                break;
            case kSelSetOpUnhighlight:
                SelSetMemberUnhighlight(m);
                break;
            default:
                break;
        }
    }
    return -1;
}

void SelSetMemberUnhighlight(const SelectionMember& member) {
    ViewportSetNode* const node = SelSetMemberViewports(member);
    if (node && g_hooks.unhighlight) g_hooks.unhighlight(member.entity, node);
}

int SelSetFlushIfMarked(SelectionSet* set) {
    SelectionMember m;
    bool accepted = false;
    for (std::int32_t slot = -1; !accepted && SelSetNext(set, &slot, &m) == 0;)
        accepted = g_hooks.markerPointsInSpace && g_hooks.markerPointsInSpace(m.entity) != 0;
    if (!accepted) return 1;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (g_hooks.markersRemove) g_hooks.markersRemove(m.entity);
    return 0;
}

// ---- Set operations ---------------------------------------------------------------------------------------

void SelSetMove(SelectionSet* dst, SelectionSet* src) {
    if (dst == src) return;
    // A stream dst still holds would be lost with its slot in the stream table: free it first.
    if (dst->file) SelSetFree(dst);
    *dst = *src;
    Reset(src);
}

void SelSetCopy(SelectionSet* dst, SelectionSet* src) {
    CopyMembers(dst, src);
}

void SelSetCopyEx(SelectionSet* dst, SelectionSet* src) {
    CopyMembers(dst, src);
}

int SelSetUnion(SelectionSet* dst, SelectionSet* a, SelectionSet* b) {
    if (dst != a) SelSetCopy(dst, a);
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(b, &slot, &m) == 0;) SelSetAddUnique(dst, m.entity, nullptr, 0);
    return -1;
}

int SelSetSubtract(SelectionSet* dst, SelectionSet* a, SelectionSet* b) {
    if (dst != a) SelSetCopy(dst, a);
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(b, &slot, &m) == 0;) SelSetRemove(dst, m, 0);
    return -1;
}

std::int32_t SelSetAddUnique(SelectionSet* set, ObjectId entity, ViewportSetNode* viewports, int highlight) {
    if (SelSetFind(set, SelSetMemberMake(nullptr, entity, nullptr)) != -1) return -1;
    return SelSetAdd(set, entity, viewports, nullptr, highlight);
}

std::int32_t SelSetAdd(SelectionSet* set, ObjectId entity, ViewportSetNode* viewports, PickInfo* pick,
                       int highlight) {
    if (highlight && g_hooks.highlightIn) g_hooks.highlightIn(entity, viewports, 0);
    return SelSetAppend(set, SelSetMemberMake(viewports, entity, pick));
}

std::int32_t SelSetAppend(SelectionSet* set, const SelectionMember& member) {
    // A set without a file (never opened, freed or moved) takes no member: never a write through nothing.
    if (!set || !set->file) FileFatal(kSelSetFatalAppend);
    const std::int32_t slot = set->count;
    ++set->count;
    if (MemberSeek(set, slot) != 0) {
        --set->count;
        return -1;
    }
    WriteMember(set, member, kSelSetFatalAppend);
    MemberRetain(member);
    IndexAdd(set, slot, member);
    if (member.entity == 0) DeletedAt(set, slot);
    return slot;
}

int SelSetWriteAt(SelectionSet* set, std::int32_t i, const SelectionMember& member) {
    if (!set || !set->file) FileFatal(kSelSetFatalWrite);
    SelectionMember old;
    if (SelSetReadEntry(set, i, &old) != 0) return -1;
    MemberRetain(member);
    MemberSeek(set, i);
    WriteMember(set, member, kSelSetFatalWrite);
    IndexDrop(set, i, old.entity);
    IndexAdd(set, i, member);
    if (old.entity != 0) MemberRelease(old);
    if (member.entity == 0) DeletedAt(set, i);
    return 0;
}

std::int32_t SelSetRemove(SelectionSet* set, const SelectionMember& member, int unhighlight) {
    const std::int32_t slot = FindLast(set, member, -1);
    if (slot != -1) SelSetRemoveAt(set, slot, unhighlight);
    return slot;
}

int SelSetRemoveAt(SelectionSet* set, std::int32_t i, int unhighlight) {
    SelectionMember m;
    if (SelSetReadEntry(set, i, &m) != 0) return -1;
    if (unhighlight && m.entity != 0) {
        ViewportSetNode* v = SelSetMemberViewports(m);
        const EntrySpan entries = set->unique == 0 ? EntriesOf(set, m.entity) : EntrySpan{};
        if (!entries.empty()) {
            // Copied: the reads below leave the index alone, but keep the walk independent of it.
            const std::vector<SelSetIndex::Entry> equal(std::make_reverse_iterator(entries.end()),
                                                        std::make_reverse_iterator(entries.begin()));
            for (const SelSetIndex::Entry& e : equal) {
                if (!v) break;
                if (e.slot == i || !Equal(m.entity, m.pick, m.entity, e.pick)) continue;
                SelectionMember other;
                SelSetReadEntry(set, e.slot, &other);
                v = ViewportSetDifference(v, SelSetMemberViewports(other));
            }
        }
        if (v && g_hooks.unhighlight) g_hooks.unhighlight(m.entity, v);
    }
    if (i == set->count - 1) {
        IndexDrop(set, i, m.entity);
        if (m.entity != 0) MemberRelease(m);
        --set->count;
        LowestDeletedTrim(set);
        return 0;
    }
    SelectionMember cleared;
    cleared.spare = m.spare;
    return SelSetWriteAt(set, i, cleared);
}

int SelSetUndoStep(SelectionSet* set, SelectionSet* history, int highlight) {
    enum class Mode { Ignore, Remove, ReAdd } mode = Mode::Ignore;
    while (history->count > 0) {
        const std::int32_t slot = history->count - 1;
        SelectionMember m;
        if (SelSetReadEntry(history, slot, &m) != 0) break;
        --history->count;
        IndexDrop(history, slot, m.entity);
        LowestDeletedTrim(history);
        switch (m.entity) {
            case 0:
                continue;
            case kSelStepBegin:
                return 0;
            case kSelStepAddedEnd:
                mode = Mode::Remove;
                break;
            case kSelStepRemovedEnd:
                mode = Mode::ReAdd;
                break;
            case kSelStepEnd:
            case kSelStepAddedBegin:
            case kSelStepRemovedBegin:
                mode = Mode::Ignore;
                break;
            default:
                if (mode == Mode::Remove) {
                    const std::int32_t at = FindLast(set, m, -1);
                    if (at != -1) SelSetRemoveAt(set, at, highlight);
                } else if (mode == Mode::ReAdd) {
                    ViewportSetNode* const node = SelSetMemberViewports(m);
                    if (highlight && node && g_hooks.highlightIn) g_hooks.highlightIn(m.entity, node, 0);
                    SelSetAppend(set, m);
                }
                break;
        }
        MemberRelease(m);
    }
    return 1;
}

SelectionSet* SelSetMarkMayDuplicate(SelectionSet* set) {
    set->unique = 0;
    return set;
}

void SelSetDedupe(SelectionSet* set) {
    if (set->unique == 1) return;
    SelectionSet fresh;
    SelSetCreate(&fresh);
    // The fresh set takes over the old index's table, emptied: walking and freeing the old set reads only its
    // stream, and the table is already large enough.
    if (fresh.index && set->index) {
        std::swap(fresh.index, set->index);
        fresh.index->Clear();
    }
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (!SelSetContains(&fresh, m)) SelSetAppend(&fresh, m);
    SelSetFree(set);
    SelSetMove(set, &fresh);
}

int SelSetMembersEqual(const SelectionMember& a, const SelectionMember& b) {
    return Equal(a.entity, a.pick, b.entity, b.pick);
}

std::int32_t SelSetFind(SelectionSet* set, const SelectionMember& member) {
    if (member.entity == 0) return -1;
    for (const SelSetIndex::Entry& e : EntriesOf(set, member.entity))
        if (Equal(member.entity, member.pick, member.entity, e.pick)) return e.slot;
    return -1;
}

int SelSetContains(SelectionSet* set, const SelectionMember& member) {
    return SelSetFind(set, member) != -1 ? 1 : 0;
}

std::int32_t SelSetCount(const SelectionSet* set) {
    return set && set->index ? set->index->live : 0;
}

std::int32_t SelSetMemberAt(SelectionSet* set, SelectionMember* member, std::int32_t n) {
    if (!set || n < 0 || n >= set->count) return -1;
    if (set->lowestDeleted == -1 || n < set->lowestDeleted)
        return SelSetReadEntry(set, n, member) == 0 ? n : -1;
    std::int32_t seen = 0;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, member) == 0; ++seen)
        if (seen == n) return slot;
    return -1;
}

int SelSetReadBackward(SelectionSet* set, std::int32_t* cursor, SelectionMember* member) {
    if (*cursor == -1) *cursor = set ? set->count : 0;
    while (--*cursor >= 0) {
        if (SelSetReadEntry(set, *cursor, member) != 0) break;
        if (member->entity != 0) return 0;
    }
    *cursor = -1;
    return 1;
}

int SelSetRewind(SelectionSet* set) {
    if (!set || !set->file || set->count == 0) return -1;
    StreamClearAndRewind(set->file);
    set->cursor = 0;
    return 0;
}

int SelSetReadNext(SelectionSet* set, SelectionMember* member) {
    if (!set || !set->file) return -1;
    while (set->cursor < set->count) {
        ++set->cursor;
        unsigned char bytes[kSelSetMemberSize];
        if (StreamRead(bytes, 1, kSelSetMemberSize, set->file) != kSelSetMemberSize) continue;
        const SelectionMember m = Decode(bytes);
        if (m.entity == 0) continue;
        *member = m;
        return 0;
    }
    return -1;
}

int SelSetHighlightCurrentView(SelectionSet* set) {
    Viewport* const current = ViewportSetCurrentViewport();
    if (!current) return 0;
    int changed = 0;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
        ViewportSetNode* const node = SelSetMemberViewports(m);
        if (PtrInCountedArray(node, current)) continue;
        m.viewports = ViewportSetToken(ViewportSetWith(node, current));
        if (g_hooks.rehighlight) g_hooks.rehighlight(m.entity);
        SelSetWriteAt(set, slot, m);
        changed = 1;
    }
    return changed;
}

int SelSetExtents(SelectionSet* set, std::int32_t box[4]) {
    box[0] = box[1] = 0x7FFF;
    box[2] = box[3] = -1;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (g_hooks.extentsGrow) g_hooks.extentsGrow(m.entity, box);
    return box[2] == -1 ? -1 : 0;
}

void SelectionBeginHook() {}

void SelectionEndHook(SelectionSet*) {}

}  // namespace drafter
