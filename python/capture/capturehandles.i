// Raw packet captures as checked handles. Declared before the port (ports.i),
// whose capture list hands them out, so that its methods use these typemaps.

%{
#include "api/capture/Capture.h"
#include "api/capture/CaptureRawPacket.h"
#include "api/capture/CaptureResultSnapshot.h"
#include "api/capture/CapturedFrame.h"
%}

%checked_handle(API::Capture)
%checked_handle(API::CaptureRawPacket)
%checked_handle(API::CaptureResultSnapshot)
%checked_handle(API::CapturedFrame)
