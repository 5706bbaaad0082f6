// The menu archive: fixed-width little-endian values, counted texts and lists, class-coded object references;
// every read checked against the bytes left.
#include "app/menus/menu_archive.h"

#include <cstring>

#include "app/menus/menu_document.h"

namespace drafter {

// With no input set, size_ and pos_ stay 0 and everything written is appended to out_.
MenuArchive::MenuArchive() : storing_(true) {}

// Only the pointer is kept, so the caller's bytes must outlive the archive.
MenuArchive::MenuArchive(const unsigned char* data, std::size_t size) : storing_(false), in_(data), size_(size) {
    if (!data) size_ = 0;
}

// Both directions share this routine, so one Serialize body can store and load; storing reads from
// bytes, loading overwrites them.
bool MenuArchive::Raw(void* bytes, std::size_t size) {
    if (storing_) {
        const unsigned char* from = static_cast<const unsigned char*>(bytes);
        out_.insert(out_.end(), from, from + size);
        return true;
    }
    // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + size could. With 10
    // bytes, pos_ 8 and size 4, 4 > 2 fails, the caller's buffer is zeroed and pos_ stays 8.
    if (!ok_ || size > size_ - pos_) {
        ok_ = false;
        std::memset(bytes, 0, size);
        return false;
    }
    std::memcpy(bytes, in_ + pos_, size);
    pos_ += size;
    return true;
}

bool MenuArchive::Header(const char magic[4]) {
    char got[4];
    // got starts as the expected magic because storing writes it out from there; loading replaces
    // it before the comparison.
    std::memcpy(got, magic, 4);
    std::uint16_t version = kMenuArchiveVersion;
    Raw(got, 4);
    Value16(version);
    if (!storing_ && (std::memcmp(got, magic, 4) != 0 || version != kMenuArchiveVersion)) ok_ = false;
    return ok_;
}

bool MenuArchive::Value16(std::uint16_t& value) {
    unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    if (!Raw(b, 2)) {
        value = 0;
        return false;
    }
    if (!storing_) value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool MenuArchive::Value32(std::uint32_t& value) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    if (!Raw(b, 4)) {
        value = 0;
        return false;
    }
    if (!storing_) {
        value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    }
    return true;
}

bool MenuArchive::Value32(std::int32_t& value) {
    // The sign travels as the bit pattern: -1 is stored as four 0xFF bytes and comes back as -1.
    std::uint32_t u = static_cast<std::uint32_t>(value);
    bool good = Value32(u);
    value = static_cast<std::int32_t>(u);
    return good;
}

bool MenuArchive::Count(std::uint32_t& count, std::size_t minBytes) {
    if (!Value32(count)) return false;
    // Dividing avoids the overflow that count * minBytes could have. With 40 bytes left and
    // minBytes 4, a count of 10 passes and 11 fails, so a damaged count cannot ask for a huge
    // allocation.
    if (!storing_ && minBytes > 0 && count > Left() / minBytes) {
        ok_ = false;
        count = 0;
        return false;
    }
    return true;
}

bool MenuArchive::Text(std::string& text) {
    std::uint32_t length = static_cast<std::uint32_t>(text.size());
    if (!Count(length, 1)) {
        if (!storing_) text.clear();
        return false;
    }
    if (storing_) return Raw(text.data(), text.size());
    // Count has already checked length against the bytes left, so this direct copy stays inside
    // the input without going through Raw.
    text.assign(reinterpret_cast<const char*>(in_ + pos_), length);
    pos_ += length;
    return true;
}

bool MenuArchive::TextList(std::vector<std::string>& texts) {
    std::uint32_t count = static_cast<std::uint32_t>(texts.size());
    // Each text takes at least its own 32-bit length, hence 4 bytes per element.
    if (!Count(count, 4)) return false;
    if (!storing_) texts.assign(count, std::string());
    for (std::uint32_t i = 0; i < count && ok_; ++i) Text(texts[i]);
    // A list that failed part way is emptied on loading; the caller's list is kept on storing.
    if (!ok_ && !storing_) texts.clear();
    return ok_;
}

void MenuArchive::WriteObject(const MenuObject* object) {
    std::uint16_t code = object ? object->ClassCode() : static_cast<std::uint16_t>(kMenuClassNone);
    Value16(code);
    // Serialize is shared by both directions; storing never changes the object.
    if (object) const_cast<MenuObject*>(object)->Serialize(*this);
}

std::unique_ptr<MenuObject> MenuArchive::ReadObject(MenuClassCodes allowed) {
    std::uint16_t code = 0;
    // Null has two meanings here: code 0 leaves Ok() true, a failed read has turned it false.
    if (!Value16(code) || code == kMenuClassNone) return nullptr;
    bool known = allowed.Allows(code);
    std::unique_ptr<MenuObject> object = known ? MenuObjectMake(code) : nullptr;
    // The depth is tested before it is raised, so 64 nested objects load and the 65th fails the
    // archive. This bounds the recursion through Serialize.
    if (!object || depth_ >= kMenuArchiveMaxDepth) {
        ok_ = false;
        return nullptr;
    }
    ++depth_;
    object->Serialize(*this);
    --depth_;
    // Returning null destroys the half-read object together with what it already owns.
    if (!ok_) return nullptr;
    return object;
}

// A class needs a case here to be loadable: a code that falls to default makes ReadObject fail the
// whole archive.
std::unique_ptr<MenuObject> MenuObjectMake(std::uint16_t code) {
    switch (code) {
    case kMenuClassNamedEntry: return std::make_unique<MenuNamedEntry>();
    case kMenuClassItemBase: return std::make_unique<MenuItemBase>();
    case kMenuClassPairTextItem: return std::make_unique<PairTextItem>();
    case kMenuClassPopupMenuItem: return std::make_unique<PopupMenuItem>();
    case kMenuClassToolButtonItem: return std::make_unique<ToolButtonItem>();
    case kMenuClassPairTextSection: return std::make_unique<PairTextSection>();
    case kMenuClassScreenMenuSection: return std::make_unique<ScreenMenuSection>();
    case kMenuClassPopupMenuSection: return std::make_unique<PopupMenuSection>();
    case kMenuClassToolBarSection: return std::make_unique<ToolBarSection>();
    case kMenuClassStringListSectionA: return std::make_unique<StringListSectionA>();
    case kMenuClassStringListSectionB: return std::make_unique<StringListSectionB>();
    case kMenuClassMacroListSection: return std::make_unique<MacroListSection>();
    case kMenuClassAcceleratorRecord: return std::make_unique<AcceleratorRecord>();
    case kMenuClassToolBarRecord: return std::make_unique<ToolBarRecord>();
    case kMenuClassToolButtonRecord: return std::make_unique<ToolButtonRecord>();
    case kMenuClassImageIndexEntry: return std::make_unique<ImageIndexEntry>();
    case kMenuClassRecordArray: return std::make_unique<MenuRecordArray>();
    case kMenuClassStringList: return std::make_unique<MenuStringList>();
    default: return nullptr;
    }
}

}  // namespace drafter
