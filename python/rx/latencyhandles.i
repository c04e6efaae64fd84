// The latency analysers as checked handles. Declared before the port
// (ports.i), whose child lists hand them out, so that its methods are converted
// with these typemaps.

%{
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
%}

%checked_handle(API::LatencyBasic)
%checked_handle(API::LatencyDistribution)
