// The body-file commands (body_files.h).
#include "modelling/commands/body_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "editing/selection_set.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "modelling/entities/model_entity.h"

namespace drafter {

namespace {

// Fixes the message group, so a call gives only the item number and the English text to fall back
// on.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kBodyFilesMessageGroup, item, fallback);
}

// Asks for the file name; a name without an extension takes the body file's. 0 with the name, else -1.
int AskFileName(int write, std::string* name) {
    char buffer[kPathMax] = "";
    int flags = write ? kBodyFilesWriteFlags : kBodyFilesReadFlags;
    const int asked = InputFileName(write ? Text(kBodyFilesMsgExportTitle, "Create body file")
                                          : Text(kBodyFilesMsgImportTitle, "Select body file"),
                                    "", buffer, sizeof buffer, &flags,
                                    write ? Text(kBodyFilesMsgExportPrompt, "Body file name")
                                          : Text(kBodyFilesMsgImportPrompt, "Body file name"),
                                    kBodyFileExtension);
    // An empty name counts as no answer, even when the prompt itself reports success.
    if (asked != 0 || buffer[0] == '\0') return -1;
    *name = buffer;
    // The dot is looked for after the last slash, so a dot in a directory does not pass for an
    // extension. In "v1.2/frame" the slash is at 4, the search starts at 5 and finds none, and the
    // extension is appended. A name without a slash is searched from 0.
    const std::size_t slash = name->find_last_of('/');
    if (name->find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        *name += kBodyFileExtension;
    return 0;
}

// A readable file: the file routine's open in read mode (closed again: the body reader opens it by name).
int Readable(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

// Decides by the kind of the object's class whether it goes into a body file. The object must not
// be null: its class is asked for without a test.
int IsBodyCarrier(const ApiObject* object) {
    const int kind = ModelEntityKindOfDesc(object->ClassDesc());
    return kind == kModelClassRegion || kind == kModelClassSolid || kind == kModelClassBody;
}

// Releases what BodyFileExport holds open for reading. Null items are passed over, and the count
// goes to 0 so that a second call closes nothing twice.
void CloseAll(PtrArray* collection) {
    for (int i = 0; i < collection->count; ++i)
        if (collection->items[i]) ObjectClose(static_cast<ApiObject*>(collection->items[i]));
    collection->count = 0;
}

}  // namespace

int RemoveNamedFile(const char* name) {
    return std::remove(name);
}

// Compares a window of fixed width at the end of the name, so the mark must begin exactly 12
// characters before the end. "frame_checked.dfv" is 17 long, its window starts at 5 and reads
// "_checked.dfv": 1. "frame_checked.data" gives "checked.data": 0. A null name counts as length 0.
int BodyFileNameAsksCheck(const char* name) {
    const std::size_t length = name ? std::strlen(name) : 0;
    // Without this test the tail of a shorter name would begin before the name itself.
    if (length < static_cast<std::size_t>(kBodyFilesCheckSpan)) return 0;
    const char* tail = name + length - kBodyFilesCheckSpan;
    for (const char* suffix : kBodyFilesCheckSuffixes)
        if (std::strncmp(tail, suffix, std::strlen(suffix)) == 0) return 1;
    return 0;
}

void BodyFileImport() {
    std::string name;
    if (AskFileName(0, &name) != 0) return;
    PtrArray collection;
    // The open test comes first, so the reader is not called for a file that does not open; both
    // failures share one message.
    if (!Readable(name) || BodyFileRead(name.c_str(), &collection) != 0) {
        ErrorLogf(Text(kBodyFilesMsgReadFailed, "The body file %s could not be read.\n"), name.c_str());
        // A read that fails part way may leave entities in the collection. They are not in the
        // drawing yet, so they are deleted here.
        for (int i = 0; i < collection.count; ++i) delete static_cast<ApiObject*>(collection.items[i]);
        return;
    }
    for (int i = 0; i < collection.count; ++i) {
        auto* entity = static_cast<ApiEntity*>(collection.items[i]);
        // The drawing's current layer, linetype and colour for what the file does not say; an entity the
        // space refuses is nobody's: it goes (one the drawing took before a failure stays the drawing's).
        ApiEntitySetDatabaseDefaults(entity, CurrentDatabaseWrapper());
        // The answer is dropped on purpose: one refused entity does not keep the rest from being
        // added.
        static_cast<void>(EntityAddToSpaceOrFree(entity));
    }
}

void BodyFileExport() {
    if (SelectObjects(0, nullptr) <= 0) {
        MessagePrint(Text(kBodyFilesMsgNothingSelected, "Nothing was selected.\n"));
        return;
    }
    std::vector<ObjectId> ids;
    SelectionMember member;
    // The ids are copied out first, so that no object is opened while the set is being walked.
    for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &member) == 0;)
        ids.push_back(member.entity);
    PtrArray collection;
    int skipped = 0;
    for (ObjectId id : ids) {
        ApiObject* object = nullptr;
        // An object that does not open is counted among those left out, and the export goes on.
        if (OpenObjectOfKind(&object, id, kOpenForRead, 0) != 0 || !object) {
            ++skipped;
            continue;
        }
        if (IsBodyCarrier(object)) {
            // The object stays open for reading until CloseAll, so a return added further down
            // must close the collection too.
            PtrArrayPush(&collection, object);
        } else {
            ObjectClose(object);
            ++skipped;
        }
    }
    if (collection.count == 0) {
        MessagePrint(Text(kBodyFilesMsgNoBodies, "No region, solid or body was selected.\n"));
        return;
    }
    if (skipped == 1)
        MessagePrint(
            Text(kBodyFilesMsgOneSkipped, "One object that is not a region, solid or body was left out.\n"));
    if (skipped > 1)
        ErrorLogf(
            Text(kBodyFilesMsgSkipped, "%d objects that are not regions, solids or bodies were left out.\n"),
            skipped);
    std::string name;
    if (AskFileName(1, &name) != 0) {
        CloseAll(&collection);
        return;
    }
    // The check only reports: whatever it answers, the file is written afterwards.
    if (BodyFileNameAsksCheck(name.c_str())) {
        for (int i = 0; i < collection.count; ++i) {
            ModelEntity* model = ModelEntityOf(static_cast<ApiObject*>(collection.items[i]));
            KernelBody* body = model ? model->Body() : nullptr;
            // An entity without a body takes kModelFailed, so it is reported as not checkable
            // instead of being passed over in silence.
            const int result = body ? KernelBodyQuery(KernelBodyEntity(body)) : kModelFailed;
            if (result == kModelOk)
                MessagePrint(Text(kBodyFilesMsgCheckSound, "The body checks sound.\n"));
            else if (result == kModelNotApplicable)
                MessagePrint(Text(kBodyFilesMsgCheckListed, "The body check lists faults.\n"));
            else
                MessagePrint(Text(kBodyFilesMsgCheckFailed, "The body could not be checked.\n"));
        }
    }
    if (BodyFileWrite(name.c_str(), &collection) != 0)
        ErrorLogf(Text(kBodyFilesMsgWriteFailed, "The body file %s could not be written.\n"), name.c_str());
    CloseAll(&collection);
}

}  // namespace drafter
