// The result classes as checked handles: the port's receive counters (the
// snapshot, the history, its samples and their counter sets) and the transmit
// counters of streams, frames and frame size modifiers. Their typemaps must be
// in force before the classes that hand them out are declared (the port in
// servers.i and ports.i, the stream in streams.i, the frame and its size
// modifiers in frames.i): SWIG converts every method of a class, the ones
// added later with %extend included, with the typemaps of the point where the
// class itself was declared.

%{
#include "api/BurstmillPortResultData.h"
#include "api/BurstmillPortResultHistory.h"
#include "api/BurstmillPortResultRxData.h"
#include "api/BurstmillPortResultSnapshot.h"
#include "api/FrameResultData.h"
#include "api/FrameResultHistory.h"
#include "api/FrameResultSnapshot.h"
#include "api/FrameSizeModifierResultSnapshot.h"
#include "api/StreamResultData.h"
#include "api/StreamResultHistory.h"
#include "api/StreamResultSnapshot.h"
%}

%checked_handle(API::BurstmillPortResultRxData)
%checked_handle(API::BurstmillPortResultSnapshot)
%checked_handle(API::BurstmillPortResultData)
%checked_handle(API::BurstmillPortResultHistory)
%checked_handle(API::StreamResultData)
%checked_handle(API::StreamResultSnapshot)
%checked_handle(API::StreamResultHistory)
%checked_handle(API::FrameResultData)
%checked_handle(API::FrameResultSnapshot)
%checked_handle(API::FrameResultHistory)
%checked_handle(API::FrameSizeModifierResultSnapshot)
