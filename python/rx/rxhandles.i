// The receive analysers' classes as checked handles. Declared before the port
// (ports.i), whose child lists hand them out, so that its methods are converted
// with these typemaps.

%{
#include "api/rx/Latency.h"
#include "api/rx/Rx.h"
#include "api/rx/TaggedRx.h"
#include "api/rx/Trigger.h"
%}

%checked_handle(API::Rx)
%checked_handle(API::Trigger)
%checked_handle(API::TaggedRx)
%checked_handle(API::Latency)
