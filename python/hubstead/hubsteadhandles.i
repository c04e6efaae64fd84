// The handles of the Hubstead classes (hubstead.i) and of the traffic objects
// that run on a Roamling, declared before the root object's interface file:
// the root hands out Hubstead connections and takes lists of Roamlings.

%{
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/FrameMobile.h"
#include "api/hubstead/HTTPClientMobile.h"
#include "api/hubstead/Hubstead.h"
#include "api/hubstead/HubsteadServiceInfo.h"
#include "api/hubstead/LatencyBasicMobile.h"
#include "api/hubstead/LatencyDistributionMobile.h"
#include "api/hubstead/NetworkInfo.h"
#include "api/hubstead/NetworkInfoMonitor.h"
#include "api/hubstead/NetworkInfoMonitorResultData.h"
#include "api/hubstead/NetworkInfoMonitorResultHistory.h"
#include "api/hubstead/NetworkInterface.h"
#include "api/hubstead/Roamling.h"
#include "api/hubstead/StreamMobile.h"
#include "api/hubstead/TriggerBasicMobile.h"
#include "api/hubstead/UserMobile.h"
%}

%checked_handle(API::Hubstead)
%checked_handle(API::HubsteadServiceInfo)
%checked_handle(API::UserMobile)
%checked_handle(API::Roamling)
%checked_handle(API::DeviceInfo)
%checked_handle(API::NetworkInfo)
%checked_handle(API::NetworkInterface)
%checked_handle(API::NetworkInfoMonitor)
%checked_handle(API::NetworkInfoMonitorResultHistory)
%checked_handle(API::NetworkInfoMonitorResultData)
%checked_handle(API::StreamMobile)
%checked_handle(API::FrameMobile)
%checked_handle(API::TriggerBasicMobile)
%checked_handle(API::LatencyBasicMobile)
%checked_handle(API::LatencyDistributionMobile)
%checked_handle(API::HTTPClientMobile)
