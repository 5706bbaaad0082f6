// Menu documents through the archive: round trips, the 16-bit tool-button id, and damaged bytes.
#include <gtest/gtest.h>

#include "app/menus/menu_archive.h"
#include "app/menus/menu_document.h"

namespace drafter {
namespace {

// Built by hand so that it can hold values chosen for the archive. It returns void because the
// ASSERT macros need that; a failed one leaves only this function, and the calling test goes on
// with a partly filled document.
void Fill(MenuDocument& d) {
    d.name = "G";
    d.path = "/x/g.dfm";
    std::vector<std::string> labels{"P", "alias"};
    auto popup = std::make_unique<PopupMenuSection>("File", "T", 0);
    auto sub = std::make_unique<PopupMenuSection>("SUB", "", 0);
    sub->items.push_back(std::make_unique<PopupMenuItem>("In", "IN ", "", 0));
    // The submenu has to be filled before this move, which leaves sub null.
    popup->items.push_back(std::make_unique<PopupMenuItem>("Casc", std::move(sub)));
    popup->items.push_back(std::make_unique<PopupMenuItem>("Plain", "P ", "TAG", kMenuFlagGrayed));
    // Registration takes a MenuObject pointer by reference, so the section is first moved into one
    // of that type.
    std::unique_ptr<MenuObject> object(std::move(popup));
    ASSERT_EQ(1, MenuSectionRegister(d.popupSections, object, labels));
    auto bar = std::make_unique<ToolBarSection>();
    bar->name = "Bar";
    // The bar's own record must come first; ItemAdd then adds each item together with its record.
    bar->records->records.push_back(std::make_unique<ToolBarRecord>());
    auto button = std::make_unique<ToolButtonItem>("B", "M ", "");
    // Chosen above 65535 so that it cannot survive being stored in 16 bits: 70000 - 65536 = 4464.
    button->commandId = 70000;
    bar->ItemAdd(std::move(button), std::make_unique<ToolButtonRecord>());
    // A successful registration empties the labels, so they are set anew for every section.
    labels = {"BAR"};
    object = std::move(bar);
    ASSERT_EQ(1, MenuSectionRegister(d.toolBarSections, object, labels));
    auto screen = std::make_unique<ScreenMenuSection>();
    screen->page = 7;
    screen->items.push_back(std::make_unique<MenuItemBase>("a", "b"));
    labels = {"S"};
    object = std::move(screen);
    ASSERT_EQ(1, MenuSectionRegister(d.screenSections, object, labels));
    auto acc = std::make_unique<AcceleratorRecord>();
    acc->key = 'Q';
    acc->flags = 3;
    acc->text = "QUIT";
    d.accelerators.push_back(std::move(acc));
    d.tagTexts["T"] = "text";
}

TEST(MenuDocumentTest, ArchiveRoundTripKeepsTheDocument) {
    MenuDocument d;
    Fill(d);
    MenuArchive out;
    d.Serialize(out);
    MenuDocument back;
    MenuArchive in(out.Bytes().data(), out.Bytes().size());
    back.Serialize(in);
    ASSERT_TRUE(in.Ok());
    // Nothing may be left over, or the reader and the writer disagree about some field even though
    // the reading itself succeeded.
    EXPECT_EQ(0u, in.Left());
    EXPECT_EQ("G", back.name);
    EXPECT_EQ((std::vector<std::string>{"P", "ALIAS"}), back.popupSections[0]->names);
    PopupMenuSection* p = DocNamedEntryFind(&back, "alias");
    ASSERT_NE(nullptr, p);
    auto* casc = static_cast<PopupMenuItem*>(p->items[0].get());
    ASSERT_NE(nullptr, casc->submenu);
    EXPECT_EQ("IN ", casc->submenu->items[0]->secondText);
    EXPECT_EQ(7, static_cast<ScreenMenuSection*>(back.screenSections[0]->section.get())->page);
    // A tool button's id is filed again in 16 bits, which wins on reading.
    EXPECT_EQ(70000u - 65536u, MenuToolBarFind(&back, "bar")->items[0]->commandId);
    // Apart from that id, the bytes of both documents agree.
    MenuToolBarFind(&d, "bar")->items[0]->commandId = 70000u - 65536u;
    // Comparing whole bodies also covers what has no check above, such as the accelerator and the
    // tag text.
    EXPECT_EQ(MenuDocumentBodyBytes(&d, true), MenuDocumentBodyBytes(&back, true));
}

TEST(MenuDocumentTest, DamagedBytesFailCleanly) {
    MenuDocument d;
    Fill(d);
    MenuArchive out;
    d.Serialize(out);
    const std::vector<unsigned char>& bytes = out.Bytes();
    // Every cut and every single-byte change either reads or fails; never a crash, never a hang.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        MenuDocument back;
        MenuArchive in(bytes.data(), cut);
        back.Serialize(in);
        // Each cut drops at least the last byte, so even the longest one has to be noticed as
        // incomplete.
        EXPECT_FALSE(in.Ok()) << cut;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<unsigned char> changed = bytes;
        // Flipping all eight bits guarantees a different value. The outcome is not checked,
        // because a changed letter or number may still read as valid data.
        changed[i] ^= 0xFF;
        MenuDocument back;
        MenuArchive in(changed.data(), changed.size());
        back.Serialize(in);
    }
}

TEST(MenuDocumentTest, NestingIsBounded) {
    // A chain of cascading pop-ups deeper than the archive accepts.
    auto top = std::make_unique<PopupMenuSection>("T", "", 0);
    PopupMenuSection* at = top.get();
    for (int i = 0; i < kMenuArchiveMaxDepth + 5; ++i) {
        auto sub = std::make_unique<PopupMenuSection>("S", "", 0);
        // The plain pointer is taken before the move empties sub. It stays valid because the
        // section itself does not move; its parent item now owns it.
        PopupMenuSection* next = sub.get();
        at->items.push_back(std::make_unique<PopupMenuItem>("c", std::move(sub)));
        at = next;
    }
    MenuArchive out;
    out.WriteObject(top.get());
    MenuArchive in(out.Bytes().data(), out.Bytes().size());
    // The class asked for is the one written, so the null result comes from the depth and not from
    // a wrong type.
    EXPECT_EQ(nullptr, in.ReadObject(MenuClassCodes(kMenuClassPopupMenuSection)));
    EXPECT_FALSE(in.Ok());
}

TEST(MenuDocumentTest, RegistrationRefusesATakenFirstName) {
    MenuEntryList list;
    std::vector<std::string> labels{"a", "b", "B"};
    std::unique_ptr<MenuObject> one = std::make_unique<MacroListSection>();
    ASSERT_EQ(1, MenuSectionRegister(list, one, labels));
    // Names are filed in upper case and repeats are dropped, so "b" and "B" leave one entry.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), list[0]->names);
    EXPECT_TRUE(labels.empty());
    labels = {"b"};
    std::unique_ptr<MenuObject> two = std::make_unique<MacroListSection>();
    // "b" is only the second name of the first section, yet it counts as taken.
    EXPECT_EQ(0, MenuSectionRegister(list, two, labels));
    // A refused section stays with the caller, who can register it again or let it go.
    EXPECT_NE(nullptr, two);
    labels.clear();
    // Without a label there is no name to file the section under, so this is refused too.
    EXPECT_EQ(0, MenuSectionRegister(list, two, labels));
}

}  // namespace
}  // namespace drafter
