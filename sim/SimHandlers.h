// The simulated controller's command handlers, one file per command group of
// the catalogue. Each group's file holds its handlers and the function below
// that enters them into the command table, so a new command of a group is
// one handler plus one `table.on(...)` row in that group's file.
#ifndef KAVISIM_SIM_HANDLERS_H
#define KAVISIM_SIM_HANDLERS_H

#include "SimCommandTable.h"

namespace kavisim {

// Login, push switches, arm lifecycle, robot control, handshake.
void addSessionHandlers(SimCommandTable& table);  // SimHandlersSession.cpp
// Moves, teach moves, move control.
void addMotionHandlers(SimCommandTable& table);  // SimHandlersMotion.cpp
// Joint status and angles, diagnosis, state queries, tool and arm
// parameters, firmware transfer.
void addStatusHandlers(SimCommandTable& table);  // SimHandlersStatus.cpp
// Safety configuration, safety status and safety IO.
void addSafetyHandlers(SimCommandTable& table);  // SimHandlersSafety.cpp
// Interface-board IO.
void addBoardIoHandlers(SimCommandTable& table);  // SimHandlersBoardIo.cpp
// Tool power and tool IO.
void addToolIoHandlers(SimCommandTable& table);  // SimHandlersToolIo.cpp
// Offline tracks, CAN-bus streaming, excitation trajectories.
void addOfflineHandlers(SimCommandTable& table);  // SimHandlersOffline.cpp
// Conveyor tracking and camera calibration.
void addConveyorHandlers(SimCommandTable& table);  // SimHandlersConveyor.cpp

}  // namespace kavisim

#endif
