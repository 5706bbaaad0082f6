// Start-up and shut-down of the program's services.
//
// The program (program/main.cpp) and every other world that must run as the program does (the fuzz targets)
// start through ProgramStart, so that the hooks are installed once, in one order: the memory pools, unit
// formatting, settings, the paging start-up, class registration and services, then the hooks each layer
// above the object model installs, the class families and the start-up module list. ProgramStop undoes it
// in reverse at exit.
#pragma once

namespace drafter {

// Starts the services in start-up order. Call once, before any database is made.
void ProgramStart();

// Shuts the services down in reverse order (modules unloaded, object model, paging, services, registry,
// pools). Call once, after every database is deleted.
void ProgramStop();

}  // namespace drafter
