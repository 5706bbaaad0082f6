// The application's document templates (doc_templates.h).
#include "ui/framework/doc_templates.h"

#include <new>

namespace drafter {

namespace {

std::vector<DocTemplate*> g_templates;
DocTemplate* g_second = nullptr;

DocTemplate* Make(int resourceId, const char* document, const char* frame, const char* view) {
    auto* made = new (std::nothrow) DocTemplate;
    if (!made) return nullptr;
    made->resourceId = resourceId;
    made->documentClass = document;
    made->frameClass = frame;
    made->viewClass = view;
    g_templates.push_back(made);
    return made;
}

}  // namespace

const std::vector<DocTemplate*>& AppTemplateList() {
    return g_templates;
}

DocTemplate* SessionTemplateCreate() {
    return Make(kSessionTemplateResource, "SessionDocument", "SessionFrame", "SessionView");
}

DocTemplate* ChildDocTemplateCreate() {
    // A template that cannot be made is stored as null and kept out of the list: every walk of the list
    // then meets real templates only.
    g_second = Make(kChildTemplateResource, "ChildDocument", "ChildDocFrame", "SurfaceViewWindow");
    return g_second;
}

DocTemplate* AppSecondTemplate() {
    return g_second;
}

void DocTemplatesRelease() {
    for (DocTemplate* t : g_templates) delete t;
    g_templates.clear();
    g_second = nullptr;
}

}  // namespace drafter
