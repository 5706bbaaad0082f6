// The fixture of the request-channel tests: PointWorld with a scripted interpreter side on the program's
// channel.
//
// Each exchange records the buffer the editor sent and answers with the next step of the script: a buffer
// built by Answer() (an op and records written through the channel's own writers), or a step that changes
// the buffer in place. When the script runs out the peer stays silent (the exchange fails). The input
// state is saved and restored by the session's least forms, and the pool's block count is compared at the
// end, so a request that leaks fails its test.
#pragma once

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/support/input_state.h"
#include "editing/editing_hooks.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "input/typed_values.h"
#include "tests/input/point_world.h"

namespace drafter {

class PeerWorld : public PointWorld {
public:
    using Buffer = std::array<std::uint8_t, kChannelBufferSize>;
    // Writes the records of an answer on a scratch channel.
    using Records = std::function<void(RequestChannel&)>;
    using Step = std::function<void(std::uint8_t* buffer)>;

    // The next answer: a fresh buffer with op and the records records writes (then the end record).
    static void Answer(int op, const Records& records = nullptr) {
        RequestChannel scratch{};
        ChannelOpSet(scratch, static_cast<std::int16_t>(op));
        if (records) records(scratch);
        ChannelPutValue(scratch, nullptr);
        Buffer bytes;
        std::memcpy(bytes.data(), scratch.buffer, bytes.size());
        script_.push_back([bytes](std::uint8_t* buffer) { std::memcpy(buffer, bytes.data(), bytes.size()); });
    }
    // The next answer made by a step on the buffer itself.
    static void AnswerBy(Step step) { script_.push_back(std::move(step)); }

protected:
    void SetUp() override {
        PointWorld::SetUp();
        blocksBefore_ = PoolCount(DefaultPoolInit());
        ChannelReset(RequestChannelMain());
        RequestChannelMain().connected = 1;
        RequestLoopReset();
        RequestLoopServicesSet({});
        InputStateSaveInstall();
        script_.clear();
        sent_.clear();
        closes_ = 0;
        ChannelTransportHooks hooks{};
        hooks.exchange = [](std::uint8_t* buffer) {
            Buffer copy;
            std::memcpy(copy.data(), buffer, copy.size());
            sent_.push_back(copy);
            if (script_.empty()) return 0;
            const Step step = script_.front();
            script_.pop_front();
            step(buffer);
            return 1;
        };
        hooks.close = [] { ++closes_; };
        ChannelTransportHooksSet(hooks);
        ProgramErrorNumber = 0;
    }
    void TearDown() override {
        ChannelTransportHooksSet({});
        RequestLoopServicesSet({});
        RequestLoopReset();
        ChannelReset(RequestChannelMain());
        ProgramCommandQueueClear();
        EditorEventTableTearDown();
        script_.clear();
        EXPECT_EQ(blocksBefore_, PoolCount(DefaultPoolInit())) << "pool blocks left behind";
        PointWorld::TearDown();
    }

    static RequestChannel& Channel() { return RequestChannelMain(); }
    // A new case of a table: no script, nothing sent, an open and connected channel, the loop at its start.
    static void Restart() {
        script_.clear();
        sent_.clear();
        ChannelReset(RequestChannelMain());
        RequestChannelMain().connected = 1;
        RequestLoopReset();
    }

    static std::size_t ScriptLeft() { return script_.size(); }

    // The buffers the editor sent, in order.
    static const std::vector<Buffer>& Sent() { return sent_; }
    static int SentOp(std::size_t i) {
        return static_cast<std::int16_t>(sent_.at(i)[0] | (sent_.at(i)[1] << 8));
    }
    // A sent buffer as a channel, for reading its records.
    static RequestChannel SentChannel(std::size_t i) {
        RequestChannel channel{};
        std::memcpy(channel.buffer, sent_.at(i).data(), kChannelBufferSize);
        return channel;
    }
    static int Closes() { return closes_; }

    // Record readers on a channel.
    static int RecType(const RequestChannel& c, int index) { return ChannelRecordType(c, index); }
    static double Real(const RequestChannel& c, int index, int word = 0) {
        return ChannelGetReal(c, ChannelValueOffset(index) + 8 * static_cast<std::size_t>(word));
    }
    static int Short(const RequestChannel& c, int index) {
        return ChannelGet16(c, ChannelValueOffset(index));
    }
    static std::string Text(const RequestChannel& c, int index) {
        return reinterpret_cast<const char*>(c.buffer + ChannelValueOffset(index));
    }

private:
    static inline std::deque<Step> script_;
    static inline std::vector<Buffer> sent_;
    static inline int closes_ = 0;
    std::ptrdiff_t blocksBefore_ = 0;
};

}  // namespace drafter
