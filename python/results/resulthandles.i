// The result classes as checked handles: the port's receive counters (the
// snapshot, the history, its samples and their counter sets) and the transmit
// counters of streams, frames and frame size modifiers. Their typemaps must be
// in force before the classes that hand them out are declared (the port in
// servers.i and ports.i, the stream in streams.i, the frame and its size
// modifiers in frames.i): SWIG converts every method of a class, the ones
// added later with %extend included, with the typemaps of the point where the
// class itself was declared.

%{
#include "api/results/BurstmillPortResultData.h"
#include "api/results/BurstmillPortResultHistory.h"
#include "api/results/BurstmillPortResultRxData.h"
#include "api/results/BurstmillPortResultSnapshot.h"
#include "api/results/FrameResultData.h"
#include "api/results/FrameResultHistory.h"
#include "api/results/FrameResultSnapshot.h"
#include "api/results/FrameSizeModifierResultSnapshot.h"
#include "api/results/OutOfSequenceResultData.h"
#include "api/results/OutOfSequenceResultHistory.h"
#include "api/results/OutOfSequenceResultSnapshot.h"
#include "api/results/StreamResultData.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/StreamResultSnapshot.h"
#include "api/results/TriggerBasicResultData.h"
#include "api/results/TriggerBasicResultHistory.h"
#include "api/results/TriggerBasicResultSnapshot.h"
#include "api/results/TriggerSizeDistributionResultSnapshot.h"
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
%checked_handle(API::TriggerBasicResultData)
%checked_handle(API::TriggerBasicResultSnapshot)
%checked_handle(API::TriggerBasicResultHistory)
%checked_handle(API::TriggerSizeDistributionResultSnapshot)
%checked_handle(API::OutOfSequenceResultData)
%checked_handle(API::OutOfSequenceResultSnapshot)
%checked_handle(API::OutOfSequenceResultHistory)
