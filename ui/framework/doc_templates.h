// The application's document templates: each pairs a document class with the frame and the view that show
// it. The session template (resource 2) shows the session document in the session frame with the drawing
// view; the second template (resource 8) shows the child document in the surface view's frame. The
// application keeps them in its template list and the second one in a member of its own, whose shared
// word is the display driver's view handle (0 while no display driver offers a view).
//
// Qt-free: a template is a record of the class names; the window host makes the windows themselves.
//
//     SessionTemplateCreate();     // the window host's start-up, after the main frame
//     ChildDocTemplateCreate();    // stored in AppSecondTemplate() and added to the list
//     ...
//     DocTemplatesRelease();       // the window host's end
#pragma once

#include <cstdint>
#include <vector>

namespace drafter {

// Resource ids of the templates (written in the menus and the profile's sections by number: never change).
constexpr int kSessionTemplateResource = 2;
constexpr int kChildTemplateResource = 8;

struct DocTemplate {
    int resourceId = 0;
    const char* documentClass = "";
    const char* frameClass = "";
    const char* viewClass = "";
    // The second template's shared word: the display driver's view handle (0: none), set and cleared by
    // the display driver's attach and detach.
    std::int32_t driverViewHandle = 0;
};

// The application's templates in the order they were added.
const std::vector<DocTemplate*>& AppTemplateList();
// The session template: made, added to the list. Null when it cannot be made.
DocTemplate* SessionTemplateCreate();
// The second template: made, stored in the application's second-template member and added to the list.
// A template that cannot be made stores null and is not added. The stored template (or null).
DocTemplate* ChildDocTemplateCreate();
// The application's second template (null before ChildDocTemplateCreate or when it could not be made).
DocTemplate* AppSecondTemplate();
// Deletes every template and empties the list and the member.
void DocTemplatesRelease();

}  // namespace drafter
