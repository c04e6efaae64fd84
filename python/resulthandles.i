// The port's receive-counter results as checked handles: the snapshot, the
// history, its samples and their counter sets. Their typemaps must be in force
// before the port is declared (servers.i, ports.i): SWIG converts every method
// of a class, the ones added later with %extend included, with the typemaps of
// the point where the class itself was declared.

%{
#include "api/BurstmillPortResultData.h"
#include "api/BurstmillPortResultHistory.h"
#include "api/BurstmillPortResultRxData.h"
#include "api/BurstmillPortResultSnapshot.h"
%}

%checked_handle(API::BurstmillPortResultRxData)
%checked_handle(API::BurstmillPortResultSnapshot)
%checked_handle(API::BurstmillPortResultData)
%checked_handle(API::BurstmillPortResultHistory)
