// Attributes and attribute definitions.
//
// EntityAttributeImpl is a tagged text value carried by a block reference: a sub-entity in the sequence
// that follows its block reference (object flag 0x4000, short access data, class flags 0xE442). It adds a
// tag, a field length and four flags to the text; its value is the text's string. Closing a changed
// attribute re-runs the text alignment, then tells its block reference. Its owning block record is that
// of its block reference.
//
// EntityAttributeDefImpl, the template of an attribute inside a block definition, adds a prompt and is an
// ordinary entity of its block record: it aligns on its tag in a space block record and on its default
// value elsewhere, and tells nobody when it closes.
#pragma once

#include <cstdint>

#include "database/core/object_model.h"
#include "entities/text.h"

namespace drafter {

// The subclass markers of the tagged records (interchange files: never change).
inline constexpr const char* kAttributeSubclassMarker = "DrAttribute";
inline constexpr const char* kAttributeDefSubclassMarker = "DrAttributeDefinition";
// Group codes of the tagged records (interchange files: never change).
inline constexpr std::int16_t kAttributeCodeTag = 2;
inline constexpr std::int16_t kAttributeCodePrompt = 3;
inline constexpr std::int16_t kAttributeCodeFlags = 70;
inline constexpr std::int16_t kAttributeCodeFieldLength = 73;
inline constexpr std::int16_t kAttributeCodeVerticalMode = 74;
// Attribute flags.
inline constexpr std::uint8_t kAttributeInvisible = 1;
inline constexpr std::uint8_t kAttributeConstant = 2;
inline constexpr std::uint8_t kAttributeVerifiable = 4;
inline constexpr std::uint8_t kAttributePreset = 8;

class EntityAttributeImpl : public EntityTextImpl {
public:
    // AttributeInit: the text's values, no tag, field length 0, no flags; the sub-entity flag set.
    explicit EntityAttributeImpl(ApiObject* publicObject);
    ~EntityAttributeImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // The attribute operations, in their table order.
    // A new MemAlloc copy of the tag (null when none); the caller frees it.
    virtual char* AttributeGetTag();
    // Stores a copy of the tag, then converts it in place (ConvertTextInPlace).
    virtual int AttributeSetTag(const char* tag);
    virtual int AttributeIsInvisible();
    virtual int AttributeSetInvisible(int flag);
    virtual int AttributeIsConstant();
    virtual int AttributeSetConstant(int flag);
    virtual int AttributeIsVerifiable();
    virtual int AttributeSetVerifiable(int flag);
    virtual int AttributeIsPreset();
    virtual int AttributeSetPreset(int flag);
    virtual std::uint16_t AttributeGetFieldLength();
    virtual int AttributeSetFieldLength(std::uint16_t length);
    virtual int AttributeCheckOpen();

    // The block record of the block reference (null without a node or owner).
    ObjectId* GetBlockId(ObjectId* outId) override;
    // A short access-data record.
    EntityAccessData* ResetAccessData() override;
    // After a write close that changed the attribute: re-aligns (AlignmentText), tells the graphics
    // reactors, then tells the block reference of the change.
    void AfterClose() override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // The class-flags answer of sub-entities (0xE442).
    std::uint32_t ClassFlags() const;
    // Field access without checks.
    const char* TagField() const { return tagString_; }
    std::uint8_t FlagsField() const { return attributeFlags_; }

protected:
    // The text that the close step aligns: the value.
    virtual const char* AlignmentText();
    // Re-aligns when open for write and changed in this open.
    void AlignIfChanged();
    int SetFlagBit(std::uint8_t bit, int flag);
    // The attribute's own part of the tagged record after the marker (code 3 comes between).
    int WriteAttributeCodes(FilerStub* filer, const char* marker, const char* prompt, bool withPrompt);
    // The text subsection and the attribute's after its marker read back; prompt: where the definition's
    // prompt goes (null for an attribute) → the filer's status.
    int ReadAttributeCodes(FilerStub* filer, const char* marker, char** prompt);

    char* tagString_ = nullptr;
    std::uint16_t fieldLength_ = 0;
    std::uint8_t attributeFlags_ = 0;
};
template <>
struct ClassTraits<EntityAttributeImpl> {
    static ClassDescriptor* Desc() { return EntityAttributeImplClassDesc(); }
};

class EntityAttributeDefImpl : public EntityAttributeImpl {
public:
    // AttributeDefInit: an attribute without prompt; the sub-entity flag cleared.
    explicit EntityAttributeDefImpl(ApiObject* publicObject);
    ~EntityAttributeDefImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // A new MemAlloc copy of the prompt (null when none); the caller frees it.
    virtual char* AttributeDefGetPrompt();
    virtual int AttributeDefSetPrompt(const char* prompt);

    // The entity base's owner, long access data, and a close step that tells no owner.
    ObjectId* GetBlockId(ObjectId* outId) override;
    EntityAccessData* ResetAccessData() override;
    void AfterClose() override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    const char* PromptField() const { return promptString_; }

protected:
    // The tag in the model-space or paper-space block record, else the value.
    const char* AlignmentText() override;

private:
    char* promptString_ = nullptr;
};
template <>
struct ClassTraits<EntityAttributeDefImpl> {
    static ClassDescriptor* Desc() { return EntityAttributeDefImplClassDesc(); }
};

// The makers of ApiAttribute's and ApiAttributeDef's implementations; null when memory runs out.
DbObjectImpl* EntityAttributeImplCreate(ApiObject* object);
DbObjectImpl* EntityAttributeDefImplCreate(ApiObject* object);

}  // namespace drafter
