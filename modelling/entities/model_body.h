// The body entity (class number 39): a model entity whose kernel body is of any kind (solid, sheet, wire
// or a mixture), and the transfer of model entities to and from body files (.dfv).
//
// The public ApiBody reaches these operations by position (BodyImplInterface): BodyQuery1 the status (1
// without a body), BodyQuery2 the list, BodySetWord attaches the kernel body the word carries,
// BodyGetRecord stores the body pointer in the record, BodyQueryWord answers whether the word carries a
// kernel body, BodyWriteFile and BodyReadFile are BodiesExport and BodiesImport. The body-file road:
//
//   PtrArray entities;                       // public regions, solids and bodies
//   ApiBodyWriteFile("parts.dfv", &entities);  // → BodiesExport on a temporary public body
//   ApiBodyReadFile("parts.dfv", &made);       // → BodiesImport: one new public entity per body
//
// ModelEntityMakersInstall installs the maker and the caster.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "modelling/entities/model_entity.h"

namespace drafter {

// ---- Constants ----------------------------------------------------------------------------------------

// Texts of the list and of the import, group 611.
constexpr int kBodyMessageGroup = 611;
constexpr int kBodyMsgHighFormat = 1;
constexpr int kBodyMsgBounding = 2;
constexpr int kBodyMsgBox = 3;
constexpr int kBodyMsgLowFormat = 4;
constexpr int kBodyMsgUpTo = 5;
constexpr int kBodyMsgNotConverted = 6;  // with the number of bodies that became no entity

// ---- The entity ---------------------------------------------------------------------------------------

class ModelBodyEntity : public ModelEntityBase<BodyImplInterface, ModelEntity> {
public:
    explicit ModelBodyEntity(ApiObject* publicObject) : ModelEntityBase(publicObject) {}

    // ---- The operations of the class ----
    KernelBody* Body() override { return ModelEntity::Body(); }
    // Makes a kernel body the entity's body (the previous body is not deleted here). 3 for no body or an
    // entity that is not a body; 0.
    int BodyEntityAttachBody(KernelBody* body);
    // Writes the bodies of the regions, solids and bodies of the list (other objects skipped) to the body
    // file; faces and edges without a colour tag get the entity's colour first. The file is written beside
    // the target and renamed over it once complete. The file save's status (72: no file can be made).
    int BodiesExport(const char* fileName, int textFlag, PtrArray* entities);
    // Appends one new public entity per body of the file to the list; with prompts echoed, the number of
    // bodies that became no entity is printed with (611, 6). The file restore's status.
    int BodiesImport(const char* fileName, int textFlag, PtrArray* entities);
    // The box of the body in the current user coordinate system, in lines of group 611.
    int BodyEntityList();

    // ---- The public body's operations by position ----
    int BodyQuery1() override { return HasNoBody(); }
    int BodyQuery2() override { return BodyEntityList(); }
    int BodySetWord(std::uintptr_t word) override;
    void* BodyGetRecord(void* outRecord, std::uintptr_t word) override;
    int BodyQueryWord(std::uintptr_t word) override;
    int BodyWriteFile(const char* fileName, int flag, PtrArray* entities) override {
        return BodiesExport(fileName, flag, entities);
    }
    int BodyReadFile(const char* fileName, int flag, PtrArray* entities) override {
        return BodiesImport(fileName, flag, entities);
    }

    // ---- Tagged filing (the body record) ----
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
};

// The body entity behind a public body (null for any other object).
ModelBodyEntity* ModelBodyEntityOf(const ApiObject* object);
// The body entity's maker and caster (ModelEntityMakersInstall calls it).
void ModelBodyEntityMakersInstall();

}  // namespace drafter
