// The drawing side of a plot (message group 73): every entity drawn through the plot's callbacks.
//
//     if (PlotOutputBeginFor(&PlotImageOutput, 0, nullptr, 0) == 1) {   // callbacks, count, temporary file
//         PlotOutputRun('E', nullptr, 0);                                // the plot area, then every entity
//         PlotOutputClose();
//     }
//
// The module installs its own vector, attribute and end callbacks while it plots: the vectors the entity
// drawing makes in the current viewport's pixels are taken back to display coordinates and handed to the
// plotter's output routine in the plot's pixels (PlotMapPoint), with the colour changes; the routine is
// polled (kind 0) whenever the entities run more than 5 ahead of the items it was given, and -1 stops the
// plot. The clean-up (viewports, vector output, finishing call, preview) runs however the plot ended.
#pragma once

#include <cstdint>

#include "devices/plot_image.h"

namespace drafter {

constexpr int kPlotLoopGroup = 73;
// The begin kind that prepares nothing (the run then takes only its fallback step).
constexpr int kPlotBeginFallback = 5;
// The poll: when the entity steps lead the items output by more than this.
constexpr int kPlotPollLead = 5;
// The break test: whenever progress grew by more than this since the last test.
constexpr int kPlotBreakEvery = 15;
// The temporary stream's buffer, and its size when that much is not available.
constexpr int kPlotBufferSize = 4096;
constexpr int kPlotBufferSmall = 100;
// The output routine's kind of the finishing call.
constexpr int kPlotOutputFinish = 5;

// The preview tile of the plot dialog (none on the command line).
struct PlotPreviewTile {
    int width;
    int height;
    int fills;  // fills made (the start's colour -15 and the finishing colour)
    int lastColour;
};

// → 1 ready (and for kind 5), 0 when the temporary file cannot be opened ((73,1) printed).
int PlotOutputBegin(PlotOutputFn output, int flags, PlotOutputFn second, PlotPreviewTile* tile, int kind);
// The plot command's forwarding entry (no dialog tile).
int PlotOutputBeginFor(PlotOutputFn output, int flags, PlotOutputFn second, int kind);
// Plots: the area (D, E, L, V, W) set up with PlotArea, then every entity of the drawing.
void PlotOutputRun(char area, const char* argument, int mode);
// Closes the temporary stream (discarded) and frees the buffer.
void PlotOutputClose();

// ---- The loop's state, read by the plot command and tests
// ------------------------------------------------------

struct PlotLoopState {
    int ready;          // the ready mark
    long entityCount;   // entities to plot (block contents once per reference, times columns x rows)
    long steps;         // entity steps of the run
    long itemsOutput;   // items the callbacks handed to the output routine
    long polls;         // polls of the output routine
    int stopped;        // the run was stopped (routine, break or confirmation)
    int confirmations;  // questions asked for entities of type 5 or 6
    int fallbackRuns;   // runs that took the fallback step
    int finishCalls;    // finishing calls made
    int bufferSize;     // the temporary stream's buffer
};
const PlotLoopState& PlotLoopStateGet();
// The entity count of the current drawing, as the begin counts it.
long PlotEntityCount();

// ---- Seams of the loop (tests)
// ------------------------------------------------------------------------------------

// The break test the loop runs (null: CheckUserBreak) → the previous one.
using PlotBreakFn = int (*)();
PlotBreakFn PlotBreakTestSet(PlotBreakFn test);
// The confirmation asked for the first entity of type 5 or 6 (null: ConfirmAfterWarning).
PlotBreakFn PlotConfirmSet(PlotBreakFn confirm);

}  // namespace drafter
