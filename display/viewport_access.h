// The display's viewport list, as far as the entity access data uses it.
//
// Viewport records are chained in a list with a current viewport. The overall viewport is one record of
// the list and has no access file; every other record holds its access file: a temporary stream with one
// 32-bit slot per access-data serial number, in which the display and the entity access layer keep the
// entity's value for that viewport (entity_access_data.h).
//
// There are no display viewports yet: the list starts empty and stays so unless a caller adds records
// (ViewportAdd; tests use it to stand in for the display). ViewportAccessHooksInstall hands the list to
// the access data through ViewportListHooksSet; the application's start-up installs it once.
#pragma once

#include "database/entity_access_data.h"

namespace drafter {

struct ViewportRecord {
    int number = 0;
    int overall = 0;                  // 1 for the overall viewport
    PagedFile* accessFile = nullptr;  // null for the overall viewport
    ViewportRecord* next = nullptr;
};

// ---- The list ---------------------------------------------------------------------------------------------

ViewportRecord* ViewportListHead();
ViewportRecord* ViewportCurrent();
void ViewportSetCurrent(ViewportRecord* viewport);
ViewportRecord* ViewportNext(ViewportRecord* viewport);
// 1 when a viewport is current; otherwise makes the first one current (none for an empty list) and
// answers 0: the end test of loops over all viewports.
int ViewportEnsureCurrent();

// ---- Setting up and taking down ---------------------------------------------------------------------------

// Appends a viewport record to the list (the overall one without an access file, any other with its word
// file, editing/viewport_words.h: ViewportWordsCreateFor; the list's hooks must be installed).
// The first record added becomes current. Null when memory runs out or its access file cannot be made.
ViewportRecord* ViewportAdd(int number, int overall);
// Takes every record off the list, discarding the access files; no viewport is current afterwards.
void ViewportRemoveAll();

// Hands the list to the access data (ViewportListHooksSet).
void ViewportAccessHooksInstall();

}  // namespace drafter
