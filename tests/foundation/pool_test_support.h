// Helpers shared by the pool allocator tests: a recording error handler, a recording message-box hook,
// a fixture that installs both, pool holders, a walker that collects every block of a pool, and a few
// byte-pattern helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/pool.h"
#include "platform/message_box.h"
#include "platform/region.h"

namespace drafter::pooltest {

// ---------------------------------------------------------------------------------------------------------
// Error recorder: the pool error handler used by every test. It logs each call and answers with a fixed
// value, or hands the call to a per-test function.

struct RecordedError {
    std::uint32_t code;
    Pool* pool;
};

class ErrorRecorder {
public:
    static void Reset() {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().clear();
        Answer() = 0;
        Callback() = nullptr;
    }
    static void SetAnswer(int answer) {
        std::lock_guard<std::mutex> lock(Mutex());
        Answer() = answer;
    }
    // The callback runs after the call is logged, without the recorder's mutex; its result is the answer.
    static void SetCallback(std::function<int(PoolErrorInfo*)> callback) {
        std::lock_guard<std::mutex> lock(Mutex());
        Callback() = std::move(callback);
    }
    static std::vector<RecordedError> Errors() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Log();
    }
    static std::vector<std::uint32_t> Codes() {
        std::vector<std::uint32_t> codes;
        for (const RecordedError& e : Errors()) codes.push_back(e.code);
        return codes;
    }
    static std::size_t CountOf(std::uint32_t code) {
        std::size_t n = 0;
        for (const RecordedError& e : Errors()) n += e.code == code;
        return n;
    }
    static void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().clear();
    }

    static int Handler(PoolErrorInfo* info) {
        std::function<int(PoolErrorInfo*)> callback;
        int answer;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Log().push_back(RecordedError{info ? info->code : 0u, info ? info->pool : nullptr});
            callback = Callback();
            answer = Answer();
        }
        return callback ? callback(info) : answer;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<RecordedError>& Log() {
        static std::vector<RecordedError> log;
        return log;
    }
    static int& Answer() {
        static int answer = 0;
        return answer;
    }
    static std::function<int(PoolErrorInfo*)>& Callback() {
        static std::function<int(PoolErrorInfo*)> callback;
        return callback;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Message-box recorder: logs every box and answers from a queue of scripted answers, then with the
// style's default button (what the console form would take).

struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned style;
};

class BoxRecorder {
public:
    static void Reset() {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().clear();
        Answers().clear();
    }
    static void QueueAnswers(std::initializer_list<int> answers) {
        std::lock_guard<std::mutex> lock(Mutex());
        for (int a : answers) Answers().push_back(a);
    }
    static std::vector<RecordedBox> Boxes() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Log();
    }
    static int Hook(const char* text, const char* caption, unsigned style) {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().push_back(RecordedBox{text ? text : "", caption ? caption : "", style});
        if (!Answers().empty()) {
            int a = Answers().front();
            Answers().pop_front();
            return a;
        }
        return MessageBoxDefaultAnswer(style);
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<RecordedBox>& Log() {
        static std::vector<RecordedBox> log;
        return log;
    }
    static std::deque<int>& Answers() {
        static std::deque<int> answers;
        return answers;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Pools

struct PoolDeleter {
    void operator()(Pool* pool) const { PoolDestroy(pool); }
};
using PoolHolder = std::unique_ptr<Pool, PoolDeleter>;

inline PoolHolder MakePool(unsigned fixedSize, unsigned initialCount = 0, unsigned flags = 0) {
    return PoolHolder(PoolCreate(fixedSize, initialCount, flags));
}

// Every test installs the recorders and leaves region fault injection off.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemRegionInjectFailures(0, 0);
        ErrorRecorder::Reset();
        BoxRecorder::Reset();
        previousHandler_ = PoolSetErrorHandler(&ErrorRecorder::Handler);
        previousHook_ = MessageBoxSetHook(&BoxRecorder::Hook);
    }
    void TearDown() override {
        MemRegionInjectFailures(0, 0);
        MessageBoxSetHook(previousHook_);
        // A null previous handler cannot be reinstalled; the recorder (answering 0) then stays.
        if (previousHandler_) PoolSetErrorHandler(previousHandler_);
        ErrorRecorder::Reset();
    }

    PoolErrorHandler previousHandler_ = nullptr;
    MessageBoxHook previousHook_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Addresses and walks

inline std::uintptr_t Addr(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}
inline std::uintptr_t PageOf(const void* p) {
    return Addr(p) & ~std::uintptr_t(0xFFFF);
}
inline std::uintptr_t OffsetInPage(const void* p) {
    return Addr(p) & 0xFFFF;
}

inline std::ptrdiff_t Signed(std::size_t n) {
    return static_cast<std::ptrdiff_t>(n);
}
inline std::size_t RoundUp4K(std::size_t n) {
    return (n + 4095) & ~std::size_t(4095);
}

// Block size of a variable request of n bytes (header included), and its usable size.
inline std::size_t VariableBlockSize(std::size_t n) {
    return std::max<std::size_t>((n + 9) & ~std::size_t(7), 24);
}
inline std::size_t VariableUsable(std::size_t n) {
    return VariableBlockSize(n) - 2;
}

struct WalkResult {
    int end = 0;  // the result of the call that ended the walk: 0 at the end, -1 on damage
    std::vector<PoolWalkEntry> blocks;
    PoolWalkEntry last{};  // the entry as that call left it
};

// Walks the whole pool; stops after `limit` blocks so that a looping walk cannot hang the test.
inline WalkResult WalkPool(Pool* pool, std::size_t limit = 500000) {
    WalkResult result;
    PoolWalkEntry entry{};
    entry.block = nullptr;
    entry.listIndex = -1;
    int r;
    while ((r = PoolWalk(pool, &entry)) == 1) {
        result.blocks.push_back(entry);
        if (result.blocks.size() >= limit) {
            ADD_FAILURE() << "walk did not end after " << limit << " blocks";
            break;
        }
    }
    result.end = r;
    result.last = entry;
    return result;
}

inline const PoolWalkEntry* FindBlock(const WalkResult& walk, const void* block) {
    for (const PoolWalkEntry& e : walk.blocks)
        if (e.block == block) return &e;
    return nullptr;
}

inline std::size_t InUseCount(const WalkResult& walk) {
    std::size_t n = 0;
    for (const PoolWalkEntry& e : walk.blocks) n += e.inUse != 0;
    return n;
}

// Free blocks of one page, in walk order.
inline std::vector<PoolWalkEntry> FreeBlocksInPage(const WalkResult& walk, std::uintptr_t page) {
    std::vector<PoolWalkEntry> out;
    for (const PoolWalkEntry& e : walk.blocks)
        if (!e.inUse && PageOf(e.block) == page) out.push_back(e);
    return out;
}

// Allocates fixed-position blocks until the variable page `page` has no free block left, each taken from
// that page (requests of at most `chunk` bytes, below the large-block threshold). Returns the fillers.
inline std::vector<void*> FillVariablePage(Pool* pool, std::uintptr_t page, std::size_t chunk = 4000) {
    std::vector<void*> fillers;
    for (int guard = 0; guard < 1000; ++guard) {
        WalkResult walk = WalkPool(pool);
        std::vector<PoolWalkEntry> free = FreeBlocksInPage(walk, page);
        if (free.empty()) return fillers;
        std::size_t usable = free.front().size;
        void* f = PoolAlloc(pool, std::min(usable, chunk), 0);
        if (!f || PageOf(f) != page) {
            ADD_FAILURE() << "filler of " << std::min(usable, chunk) << " bytes did not come from the page";
            if (f) PoolFreeBlock(f);
            return fillers;
        }
        fillers.push_back(f);
    }
    ADD_FAILURE() << "page never filled";
    return fillers;
}

// ---------------------------------------------------------------------------------------------------------
// Byte patterns

inline void Fill(void* p, std::size_t n, unsigned seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 31 + seed);
}

// Index of the first byte that differs from the pattern, or n.
inline std::size_t FirstPatternMismatch(const void* p, std::size_t n, unsigned seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != static_cast<unsigned char>(i * 31 + seed)) return i;
    return n;
}

inline bool AllZero(const void* p, std::size_t from, std::size_t to) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = from; i < to; ++i)
        if (b[i] != 0) return false;
    return true;
}

inline PoolQueryRecord Query(Pool* pool) {
    PoolQueryRecord record{};
    EXPECT_NE(PoolQuery(pool, &record), 0);
    return record;
}

}  // namespace drafter::pooltest
