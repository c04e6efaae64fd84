// The object framework's classes as checked handles. Their typemaps must be in
// force before the root object and the connections are declared (servers.i):
// SWIG converts the arguments and results of every method of a class, the ones
// added later with %extend included, with the typemaps of the point where the
// class itself was declared.

%{
#include "api/core/Capabilities.h"
#include "api/core/GroupSchedulableObject.h"
#include "api/core/RefreshableResult.h"
#include "api/core/SchedulableObject.h"
#include "api/core/Schedule.h"
#include "api/core/ScheduleGroup.h"
%}

%checked_handle(API::GroupSchedulableObject)
%checked_handle(API::SchedulableObject)
%checked_handle(API::Schedule)
%checked_handle(API::ScheduleGroup)
%checked_handle(API::Capability)
%checked_handle(API::CapabilityValue)
%checked_handle(API::AbstractRefreshableResult)
