// Tests of the event hub's fan-outs of the 30 listener positions that the hub operations A to G and O do
// not serve.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/lists.h"
#include "foundation/service_hub.h"
#include "foundation/text_string.h"
#include "registry_test_support.h"

namespace drafter {
namespace service_hub_fanout_test {

// HubWord is unsigned, so a word with all 64 bits set prints as 18446744073709551615 and not as
// -1.
std::string W(HubWord w) {
    return std::to_string(w);
}

// A listener that logs every notification of the other positions as "name:position:arguments".
class PositionListener : public ServiceListener {
public:
    // The log is borrowed and must outlive the listener. Several listeners can share one log, and
    // that is what makes the order of their calls visible.
    PositionListener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    // Each override passes its own position number, so a hub call delivered to the wrong position
    // shows up in the log. When adding one, keep the number in the name and the number in Note the
    // same.
    void Listener3(HubWord a) override { Note(3, W(a)); }
    void Listener4(HubWord a) override { Note(4, W(a)); }
    void Listener8(HubWord a) override { Note(8, W(a)); }
    void Listener9(HubWord a) override { Note(9, W(a)); }
    void Listener10(HubWord a) override { Note(10, W(a)); }
    void Listener11(HubWord a) override { Note(11, W(a)); }
    void Listener12(HubWord a) override { Note(12, W(a)); }
    void Listener13(HubWord a) override { Note(13, W(a)); }
    void Listener15(HubWord a, HubWord b) override { Note(15, W(a) + "," + W(b)); }
    void Listener16(HubWord a, HubWord b) override { Note(16, W(a) + "," + W(b)); }
    void Listener17(HubWord a, HubWord b, HubWord c) override { Note(17, W(a) + "," + W(b) + "," + W(c)); }
    void Listener18(HubWord a, HubWord b, HubWord c) override { Note(18, W(a) + "," + W(b) + "," + W(c)); }
    void Listener19(HubWord a, HubWord b, HubWord c) override { Note(19, W(a) + "," + W(b) + "," + W(c)); }
    void Listener20(HubWord a) override { Note(20, W(a)); }
    void Listener21(HubWord a) override { Note(21, W(a)); }
    void Listener22(HubWord a, HubWord b) override { Note(22, W(a) + "," + W(b)); }
    // Object ids are written with an "id" prefix, which sets them apart from plain words: the
    // arguments 1, 2 and id 5 are noted as "1,2,id5".
    void Listener23(HubWord a, HubWord b, ObjectId id) override {
        Note(23, W(a) + "," + W(b) + ",id" + std::to_string(id));
    }
    void Listener24(HubWord a, HubWord b, HubWord c, HubWord d) override {
        Note(24, W(a) + "," + W(b) + "," + W(c) + "," + W(d));
    }
    void Listener25(HubWord a, HubWord b, HubWord c) override { Note(25, W(a) + "," + W(b) + "," + W(c)); }
    void Listener26(HubWord a) override { Note(26, W(a)); }
    void Listener27(HubWord a) override { Note(27, W(a)); }
    void Listener28(HubWord a, HubWord b, HubWord c) override { Note(28, W(a) + "," + W(b) + "," + W(c)); }
    void Listener29(HubWord a, HubWord b, HubWord c) override { Note(29, W(a) + "," + W(b) + "," + W(c)); }
    void Listener30(HubWord a) override { Note(30, W(a)); }
    void Listener33(HubWord a, HubWord b, HubWord c) override { Note(33, W(a) + "," + W(b) + "," + W(c)); }
    void Listener34(HubWord a, HubWord b) override { Note(34, W(a) + "," + W(b)); }
    void Listener35(HubWord a) override { Note(35, W(a)); }
    void Listener36(HubWord a) override { Note(36, W(a)); }
    void Listener37(ObjectId a, ObjectId b) override {
        Note(37, "id" + std::to_string(a) + ",id" + std::to_string(b));
    }
    // The id stands between two words here, so the prefix also shows that it arrived in the middle
    // place.
    void Listener38(HubWord a, ObjectId id, HubWord c) override {
        Note(38, W(a) + ",id" + std::to_string(id) + "," + W(c));
    }

private:
    // The listener named "1" called at position 17 with 1, 2 and 3 adds "1:17:1,2,3".
    void Note(int position, const std::string& arguments) {
        log_->push_back(name_ + ":" + std::to_string(position) + ":" + arguments);
    }
    std::string name_;
    std::vector<std::string>* log_;
};

// A listener that overrides nothing: every notification does nothing.
class QuietListener : public ServiceListener {};

class ServiceHubFanOutTest : public registry_test::StartedRegistry {
protected:
    void SetUp() override {
        // The registry has to be started before the hub is fetched from it. The assertions stop a
        // test early, since every test body uses hub_ and its collection without a check.
        StartedRegistry::SetUp();
        hub_ = ServiceHubGet();
        ASSERT_NE(nullptr, hub_);
        ASSERT_NE(nullptr, hub_->Listeners());
    }
    void TearDown() override {
        // Asks for the hub again and allows for null, because TearDown also runs when SetUp
        // stopped at an assertion. The listeners are fixture members and locals of the tests, so
        // their addresses must not stay in the collection for a later test.
        if (ServiceBase* hub = ServiceHubGet()) hub->Listeners()->RemoveAll();
        StartedRegistry::TearDown();
    }
    // Declared before the two listeners that hold its address, so it is built before them and
    // destroyed after them.
    std::vector<std::string> log_;
    PositionListener first_{"1", &log_};
    PositionListener second_{"2", &log_};
    ServiceBase* hub_ = nullptr;
};

struct Case {
    const char* arguments;  // what a listener notes
    // The hub calls differ in the number and type of their arguments, so each row wraps its own
    // call in a function that needs only the hub.
    std::function<void(ServiceBase*)> call;
    int position;
};

TEST_F(ServiceHubFanOutTest, EveryOtherPositionReachesEveryListenerInOrder) {
    QuietListener quiet;
    // The collection accepts objects that are not listeners, so the hub has to check the class of
    // each element before it calls it.
    TextString stranger;  // of another class: receives nothing
    hub_->Listeners()->Add(&first_);
    // The quiet listener and the stranger sit between the two that log, so the second entry
    // appears only if the hub carries on past both.
    hub_->Listeners()->Add(&quiet);
    hub_->Listeners()->Add(&stranger);
    hub_->Listeners()->Add(&second_);
    // Rows with distinct values, such as 1,2,3, would reveal swapped arguments. The largest 32-bit
    // id and the word with all bits set show that no value is narrowed or turned negative on the
    // way.
    const Case cases[] = {
        {"1", [](ServiceBase* h) { h->HubNotify3(1); }, 3},
        {"2", [](ServiceBase* h) { h->HubNotify4(2); }, 4},
        {"3", [](ServiceBase* h) { h->HubNotify8(3); }, 8},
        {"4", [](ServiceBase* h) { h->HubNotify9(4); }, 9},
        {"5", [](ServiceBase* h) { h->HubNotify10(5); }, 10},
        {"6", [](ServiceBase* h) { h->HubNotify11(6); }, 11},
        {"7", [](ServiceBase* h) { h->HubNotify12(7); }, 12},
        {"8", [](ServiceBase* h) { h->HubNotify13(8); }, 13},
        {"1,2", [](ServiceBase* h) { h->HubNotify15(1, 2); }, 15},
        {"3,4", [](ServiceBase* h) { h->HubNotify16(3, 4); }, 16},
        {"1,2,3", [](ServiceBase* h) { h->HubNotify17(1, 2, 3); }, 17},
        {"4,5,6", [](ServiceBase* h) { h->HubNotify18(4, 5, 6); }, 18},
        {"7,8,9", [](ServiceBase* h) { h->HubNotify19(7, 8, 9); }, 19},
        {"9", [](ServiceBase* h) { h->HubNotify20(9); }, 20},
        {"10", [](ServiceBase* h) { h->HubNotify21(10); }, 21},
        {"5,6", [](ServiceBase* h) { h->HubNotify22(5, 6); }, 22},
        {"1,2,id4294967295", [](ServiceBase* h) { h->HubNotify23(1, 2, 0xFFFFFFFFu); }, 23},
        {"1,2,3,18446744073709551615", [](ServiceBase* h) { h->HubNotify24(1, 2, 3, ~HubWord{0}); }, 24},
        {"3,2,1", [](ServiceBase* h) { h->HubNotify25(3, 2, 1); }, 25},
        {"11", [](ServiceBase* h) { h->HubNotify26(11); }, 26},
        {"12", [](ServiceBase* h) { h->HubNotify27(12); }, 27},
        {"6,5,4", [](ServiceBase* h) { h->HubNotify28(6, 5, 4); }, 28},
        {"9,8,7", [](ServiceBase* h) { h->HubNotify29(9, 8, 7); }, 29},
        {"13", [](ServiceBase* h) { h->HubNotify30(13); }, 30},
        {"0,0,1", [](ServiceBase* h) { h->HubNotify33(0, 0, 1); }, 33},
        {"7,7", [](ServiceBase* h) { h->HubNotify34(7, 7); }, 34},
        {"14", [](ServiceBase* h) { h->HubNotify35(14); }, 35},
        {"15", [](ServiceBase* h) { h->HubNotify36(15); }, 36},
        {"id16,id17", [](ServiceBase* h) { h->HubNotify37(16, 17); }, 37},
        {"1,id18,2", [](ServiceBase* h) { h->HubNotify38(1, 18, 2); }, 38},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the comparison below sees the entries of one call only.
        log_.clear();
        c.call(hub_);
        const std::string tail = ":" + std::to_string(c.position) + ":" + c.arguments;
        // Comparing the whole vector checks several things at once: for position 17 it must be
        // exactly "1:17:1,2,3" and then "2:17:1,2,3". A missing, repeated or extra call fails, and
        // so does the reverse order.
        EXPECT_EQ((std::vector<std::string>{"1" + tail, "2" + tail}), log_) << c.position;
    }
}

TEST_F(ServiceHubFanOutTest, AnEmptyCollectionCallsNobody) {
    // No listener is attached yet, so these two calls, one with a word and one with ids, only have
    // to return without calling anything.
    hub_->HubNotify3(1);
    hub_->HubNotify37(1, 2);
    EXPECT_TRUE(log_.empty());
    // The landed operations still reach their positions, the others stay quiet for them.
    hub_->Listeners()->Add(&first_);
    // PositionListener does not override the positions these operations serve, so the inherited
    // functions that do nothing take the calls. An entry in the log would mean that an operation
    // also reached one of the 30 positions noted here.
    hub_->HubA(nullptr);
    hub_->HubO(1, nullptr);
    EXPECT_TRUE(log_.empty());
}

}  // namespace service_hub_fanout_test
}  // namespace drafter
