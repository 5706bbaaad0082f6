// The display's half of object snap: the drawing attributes saved around a search, and the paper layout's
// model viewports that a snap in paper space searches too. Start-up installs it with
// ObjectSnapDisplayInstall (input/object_snap.h: ObjectSnapServicesSet).
#pragma once

namespace drafter {

void ObjectSnapDisplayInstall();

}  // namespace drafter
