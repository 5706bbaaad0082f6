// The second stage of the entity-creation dispatch (message group 160): the creation commands of lines,
// points, shapes, traces, solids, three-dimensional faces and text.
//
// EntityCommandDispatch (app/command_dispatch.h) takes circles, arcs, attribute definitions and polylines
// and hands every other type code to EntityCreateDispatch:
//
//     EntityRecord().TypeCode = kTypeCodeSolid;
//     EntityCreateDispatch();     // asks the corners, appends one solid per quadrilateral
//
// Each routine prepares the current-entity record (EntityNewOfType), fills what it read and appends it
// (EntityAppendAndDraw). The line repeats from its last point (Close, Undo); traces, solids and faces
// repeat from the last edge; text goes through TextContinuationRun. Types 5, 6 and 10 and any other type
// without a routine print (160,4) with the type code.
#pragma once

namespace drafter {

constexpr int kEntityCreateGroup = 160;
// (160,4): no creation routine for the type (with the code); (160,50): the pair message.
constexpr int kEntityCreateNoRoutine = 4;
constexpr int kEntityCreatePair = 50;

// Runs the creation routine of EntityRecord().TypeCode.
void EntityCreateDispatch();
// Formats (160,50) with the two integers into the prompt buffer and prints it.
void DispatchPairMessage(long a, long b);

// The routines by type (each reads its input from the console or the script).
void LineCommand();        // 1 and 21
void PointCommand();       // 2
void ShapeCommand();       // 4
void TraceCommand();       // 9
void SolidCommand();       // 11
void Face3dCommand();      // 22

// The trace width of the drawing session (the default of the next TRACE).
double& TraceWidthDefault();
// The shape size and rotation defaults of the next SHAPE.
double& ShapeSizeDefault();

}  // namespace drafter
