// The code conversion table: rows sorted by the kind converted from (insertion sort, kept until another kind
// is asked), the code or name found by binary search, the target kind's field returned.
#include "display/fonts/code_convert.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/fonts/type1_reader.h"

namespace drafter {

namespace {

struct SourceRow {
    std::uint16_t unicode;
    std::uint16_t windows;
    std::uint16_t latin1;
    const char* name;
};

constexpr SourceRow kSourceRows[] = {
#include "display/fonts/code_convert_rows.h"
};

struct Row {
    std::uint16_t codes[4];  // kinds 2 to 5
    const char* name;
};

struct Table {
    std::vector<Row> rows;
    int sortedBy = 0;
};

Table& TheTable() {
    static Table table = [] {
        Table t;
        // The standard encoding's code of every name it holds.
        std::unordered_map<std::string, int> standard;
        for (int code = 255; code >= 32; --code) {
            const char* name = Type1StandardName(code);
            if (name && std::strcmp(name, kType1NotDef) != 0) standard[name] = code;
        }
        for (const SourceRow& s : kSourceRows) {
            std::uint16_t code = kCodeAbsent;
            // A name two characters share (the space and the no-break space) gives its code to the first.
            if (const auto it = standard.find(s.name); it != standard.end()) {
                code = static_cast<std::uint16_t>(it->second);
                standard.erase(it);
            }
            t.rows.push_back(Row{{code, s.unicode, s.windows, s.latin1}, s.name});
        }
        return t;
    }();
    return table;
}

// Orders a before b by kind's key; equal keys by Unicode value (so that a shared name finds its first
// character).
int Compare(const Row& a, const Row& b, int kind) {
    if (kind == kCodeKindName) {
        const int c = std::strcmp(a.name, b.name);
        if (c) return c;
    } else {
        const int x = a.codes[kind - kCodeKindStandard], y = b.codes[kind - kCodeKindStandard];
        if (x != y) return x < y ? -1 : 1;
    }
    const int u = a.codes[kCodeKindUnicode - kCodeKindStandard], v = b.codes[kCodeKindUnicode - kCodeKindStandard];
    return u < v ? -1 : u > v ? 1 : 0;
}

void SortBy(Table& t, int kind) {
    if (t.sortedBy == kind) return;
    for (std::size_t i = 1; i < t.rows.size(); ++i) {
        const Row row = t.rows[i];
        std::size_t j = i;
        while (j > 0 && Compare(t.rows[j - 1], row, kind) > 0) {
            t.rows[j] = t.rows[j - 1];
            --j;
        }
        t.rows[j] = row;
    }
    t.sortedBy = kind;
}

// The first row whose key is not below the value's.
std::size_t LowerBound(const Table& t, int kind, const CodeValue& value) {
    std::size_t lo = 0, hi = t.rows.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const Row& r = t.rows[mid];
        const bool below = kind == kCodeKindName ? std::strcmp(r.name, value.name) < 0
                                                 : r.codes[kind - kCodeKindStandard] < value.code;
        if (below) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool KindKnown(int kind) {
    return kind >= 0 && kind <= kCodeKindName;
}

void Store(const Row& row, int kind, CodeValue* value) {
    if (kind == kCodeKindName) {
        std::snprintf(value->name, sizeof value->name, "%s", row.name);
    } else {
        value->code = row.codes[kind - kCodeKindStandard];
    }
}

}  // namespace

int CodeConvert(int from, int to, CodeValue* value) {
    if (!value || !KindKnown(from) || !KindKnown(to)) return 0;
    if (from < kCodeKindStandard || to < kCodeKindStandard || from == to) return 1;
    if (from != kCodeKindName && value->code >= kCodeAbsent) return 0;
    Table& t = TheTable();
    SortBy(t, from);
    const std::size_t at = LowerBound(t, from, *value);
    if (at >= t.rows.size()) return 0;
    const Row& row = t.rows[at];
    const bool match = from == kCodeKindName ? std::strcmp(row.name, value->name) == 0
                                             : row.codes[from - kCodeKindStandard] == value->code;
    if (!match) return 0;
    if (to != kCodeKindName && row.codes[to - kCodeKindStandard] == kCodeAbsent) return 0;
    Store(row, to, value);
    return 1;
}

int CodeConvertRowCount() {
    return static_cast<int>(TheTable().rows.size());
}

int CodeConvertRow(int i, int kind, CodeValue* value) {
    const Table& t = TheTable();
    if (!value || i < 0 || i >= static_cast<int>(t.rows.size()) || kind < kCodeKindStandard || kind > kCodeKindName)
        return 0;
    Store(t.rows[static_cast<std::size_t>(i)], kind, value);
    return 1;
}

}  // namespace drafter
