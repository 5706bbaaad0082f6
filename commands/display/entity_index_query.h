// The entity-index query in its least form: without a spatial index, every live entity of the drawing's
// space is a result, in drawing order, shown by every viewport asked about.
//
// The regeneration driver runs it through the display's query hooks (EntityIndexQueryFirst / Next,
// ReleaseNodeList); start-up installs it with EntityIndexQueryInstall. Model space is walked; in the paper
// layout paper space follows (the display-list writer keeps each space to the viewports that show it). Its
// flags byte is 0: the regeneration takes the entity's flags from the entity it loads.
#pragma once

namespace drafter {

void EntityIndexQueryInstall();

}  // namespace drafter
