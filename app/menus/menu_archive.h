// The menu archive: the byte stream in which menu documents, their sections and items file themselves (the
// compiled menu file and the image index of the image file).
//
// Every value is little-endian at a fixed width; a text is a 32-bit length and its bytes; a list is a 32-bit
// count and its elements; an object reference is a 16-bit class code (0 = none) and the object's own fields.
// A stream opens with a 4-byte magic and a 16-bit version. On reading, every count and length is checked
// against the bytes left and object nesting is bounded, so a damaged or foreign file fails cleanly: the
// reader's Ok() turns false and stays false, every later read answers zero values, and the caller frees
// what it read and answers 0 (the menu source is then compiled again).
//
//     MenuArchive out;                          // storing
//     out.Header(kMenuCompiledMagic);
//     out.Value32(stamp); document.Serialize(out);
//     MenuArchive in(bytes.data(), bytes.size()); // loading
//     if (!in.Header(kMenuCompiledMagic)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace drafter {

class MenuObject;

// A set of allowed class codes (an empty set allows every code).
struct MenuClassCodes {
    const std::uint16_t* codes = nullptr;
    std::size_t count = 0;
    std::uint16_t single = 0;  // the one code of a set made from one code
    MenuClassCodes() = default;
    MenuClassCodes(const std::uint16_t* c, std::size_t n) : codes(c), count(n) {}
    explicit MenuClassCodes(std::uint16_t one) : count(1), single(one) {}
    bool Allows(std::uint16_t code) const {
        if (!codes) return count == 0 || single == code;
        for (std::size_t i = 0; i < count; ++i) {
            if (codes[i] == code) return true;
        }
        return false;
    }
};

// ---- Stream constants ---------------------------------------------------------------------------------
// Written at the start of every compiled menu file and image index: never change one. A new layout takes a
// new version; a file of another version is rebuilt from its source.
inline constexpr char kMenuCompiledMagic[4] = {'D', 'F', 'M', 'N'};
inline constexpr char kMenuImageIndexMagic[4] = {'D', 'F', 'M', 'Y'};
inline constexpr std::uint16_t kMenuArchiveVersion = 1;
// Deepest object nesting a reader accepts (cascading pop-ups inside pop-ups).
inline constexpr int kMenuArchiveMaxDepth = 64;

// The fixed class codes of the object references (stored in files: never change one).
enum MenuClassCode : std::uint16_t {
    kMenuClassNone = 0,
    kMenuClassNamedEntry = 1,
    kMenuClassItemBase = 2,
    kMenuClassPairTextItem = 3,
    kMenuClassPopupMenuItem = 4,
    kMenuClassToolButtonItem = 5,
    kMenuClassPairTextSection = 6,
    kMenuClassScreenMenuSection = 7,
    kMenuClassPopupMenuSection = 8,
    kMenuClassToolBarSection = 9,
    kMenuClassStringListSectionA = 10,
    kMenuClassStringListSectionB = 11,
    kMenuClassMacroListSection = 12,
    kMenuClassAcceleratorRecord = 13,
    kMenuClassToolBarRecord = 14,
    kMenuClassToolButtonRecord = 15,
    kMenuClassImageIndexEntry = 16,
    kMenuClassRecordArray = 17,
    kMenuClassStringList = 18,
};

// ---- The archive ----------------------------------------------------------------------------------------
class MenuArchive {
public:
    MenuArchive();                                    // storing, into Bytes()
    MenuArchive(const unsigned char* data, std::size_t size);  // loading from data (not copied)

    bool IsStoring() const { return storing_; }
    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    const std::vector<unsigned char>& Bytes() const { return out_; }
    std::size_t Position() const { return pos_; }
    std::size_t Left() const { return ok_ && !storing_ ? size_ - pos_ : 0; }

    // Storing writes magic and version; loading checks them (false on a mismatch).
    bool Header(const char magic[4]);

    // Each writes the value, or reads it into value (0 after a failure). Ok() afterwards.
    bool Value16(std::uint16_t& value);
    bool Value32(std::uint32_t& value);
    bool Value32(std::int32_t& value);
    bool Text(std::string& text);
    // A count of elements that each take at least minBytes: on loading, a count the bytes left cannot hold
    // fails the archive.
    bool Count(std::uint32_t& count, std::size_t minBytes = 1);
    // A list of texts (the names of an entry, the lines of a string list).
    bool TextList(std::vector<std::string>& texts);

    // Object references. Storing writes the class code (0 for null) and the object's fields. Loading reads
    // the code, makes the object when it is one of the allowed codes (any code when allowed is empty), and
    // runs its Serialize; null on 0 or on failure (Ok() tells which).
    void WriteObject(const MenuObject* object);
    std::unique_ptr<MenuObject> ReadObject(MenuClassCodes allowed);
    // ReadObject, checked to be of class T (null otherwise).
    template <typename T>
    std::unique_ptr<T> ReadAs(MenuClassCodes allowed) {
        std::unique_ptr<MenuObject> object = ReadObject(allowed);
        return std::unique_ptr<T>(static_cast<T*>(object.release()));
    }

private:
    bool Raw(void* bytes, std::size_t size);

    bool storing_;
    bool ok_ = true;
    std::vector<unsigned char> out_;
    const unsigned char* in_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Makes an empty object of a class code, null for an unknown code.
std::unique_ptr<MenuObject> MenuObjectMake(std::uint16_t code);

}  // namespace drafter
