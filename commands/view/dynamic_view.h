// The dynamic three-dimensional view command (message group 154): DYNVIEW sets up the view of the current
// viewport step by step while a set of objects is watched. Without a selection a small built-in model (a
// block of three-dimensional faces, made once per drawing) is inserted to be watched and erased at the end.
// Every step of the option loop can be taken back with the Undo option; the command as a whole is one
// undo step of the drawing.
//
// The view values live in the current viewport when the display has one, and always in the drawing's view
// settings (LegacyViewSettingsGet), which a save writes into the drawing's active viewport record. The
// console host has no viewport: there the options change the drawing's view settings only.
//
// Options (keyword list (154, 2)): 1 Camera (two angles), 2 Target (a point), 3 Distance (camera distance,
// perspective on), 4 Done, 5 Hide, 6 Points (target and camera), 7 Pan (two points), 8 Zoom (a factor),
// 9 Twist (an angle), 10 Clip (Front/Back/Off), 11 Undo, 12 eXit, 13 Perspective (on/off). A point
// answered at the option prompt places the camera at that point (seen towards the target).
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

constexpr int kDynamicViewGroup = 154;
// The input flags of the option prompt (empty, keywords, any text, no last point, no snap, per level).
constexpr std::uint32_t kDynamicViewInputFlags = 0xB070C;
// The step marker of the option loop (each step, the Undo option rolls back to the one before).
constexpr int kDynamicViewUndoStep = 4;

// The built-in model: a block of three-dimensional faces made from 14-byte records {invisible-edge flags,
// colour, twelve signed coordinate bytes (corners 1 to 4, x y z)}; the table ends with a record whose
// first byte is 'e'. A coordinate is byte x kDynamicViewModelScale; a byte whose remainder by 10 is 1 has
// kDynamicViewModelOffset taken off, 9 added. The block's name is the program's own.
inline constexpr const char* kDynamicViewModelName = "DYNVIEW_MODEL";
constexpr double kDynamicViewModelScale = 0.01;
constexpr double kDynamicViewModelOffset = 0.005;
constexpr int kDynamicViewFaceBytes = 14;
// A coordinate of the face table.
double DynamicViewModelCoordinate(std::int8_t byte);
// The faces of the table (for tests): the count, and face n's corners, colour and edge flags → 1.
int DynamicViewModelFaceCount();
int DynamicViewModelFace(int n, Point3 corners[4], int* colour, int* edges);

// The view values an option changes.
struct DynamicViewValues {
    Point3 target;
    Vector3 direction;  // from the target to the camera; its length is the camera distance
    double centreX = 0.0, centreY = 0.0;
    double size = 0.0;  // the view height
    double twist = 0.0;
    double lens = 0.0;
    double frontClip = 0.0, backClip = 0.0;
    std::int16_t mode = 0;  // 1 perspective, 2 front clip, 4 back clip
};
// The current values (the viewport's, else the drawing's view settings).
DynamicViewValues DynamicViewValuesGet();
// Records the old values for undo and stores the new ones in both places.
void DynamicViewValuesSet(const DynamicViewValues& values);

// DYNVIEW → the final refresh's result (0), or -1 when the selection was cancelled.
int ViewDynamicCommand();
// 1 while the command runs.
int DynamicViewActive();
// Steps taken by the last run (after its undos), for reports and tests.
int DynamicViewLastSteps();
// The world-view setting: switch to the world coordinate system for the command (1, the default).
int& DynamicViewWorldSetting();

}  // namespace drafter
