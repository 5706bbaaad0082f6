// The command layer's services of the temporary entity chains (editing/entity_chain.h): the display's
// redraw and piece drawing, the arc rule's chord count, object selection with the chain's own crossing
// polygon, and the derivation of a record's command data.
//
//     EntityChainServicesInstall();   // start-up
#pragma once

namespace drafter {

struct ChainRecord;
struct EntityChainHooks;
struct Transform34;

// Draws one piece (plane coordinates through plane) in the current viewport alone, highlighted (on 1) or
// normal (0), through the screen output and not into the display list: a line piece as a segment, an arc
// by the arc rule's chords → 0, 1 when there is no current viewport.
int ChainPieceDraw(const ChainRecord* record, const Transform34* plane, int on);
// Recomputes a record's derived data after preparation. The tracing commands keep none yet, so it leaves
// the record as it is.
void ChainRecordDerive(ChainRecord* record);
// Fills the selection entries of the hook record: the previous set, the polygon vertices, the replayed
// crossing-polygon answer, object selection and the automatic-selection setting.
void EntityChainSelectionHooksFill(EntityChainHooks* hooks);
// Installs the chain module's hook record.
void EntityChainServicesInstall();

}  // namespace drafter
