// The receive analysers' classes as checked handles. Declared before the port
// (ports.i), whose child lists hand them out, so that its methods are converted
// with these typemaps.

%{
#include "api/rx/Latency.h"
#include "api/rx/OutOfSequence.h"
#include "api/rx/Rx.h"
#include "api/rx/TaggedRx.h"
#include "api/rx/Trigger.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
%}

%checked_handle(API::Rx)
%checked_handle(API::Trigger)
%checked_handle(API::TaggedRx)
%checked_handle(API::Latency)
%checked_handle(API::TriggerBasic)
%checked_handle(API::TriggerSizeDistribution)
%checked_handle(API::OutOfSequence)
