// The HTTP classes as checked handles. Their typemaps must be in force before
// the classes that hand them out are declared (the port in ports.i).

%{
#include "api/http/HTTPClient.h"
#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiClientStatus.h"
#include "api/http/HTTPMultiServer.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/http/HTTPRequestStatus.h"
#include "api/http/HTTPRequestType.h"
#include "api/http/HTTPScheduleRequestPage.h"
#include "api/http/HTTPServer.h"
%}

%checked_handle(API::HTTPClient)
%checked_handle(API::HTTPScheduleRequestPage)
%checked_handle(API::HTTPServer)
%checked_handle(API::HTTPMultiClient)
%checked_handle(API::HTTPMultiServer)

%{
#include "api/http/CapturedHTTPData.h"
#include "api/http/HTTPMultiResultData.h"
#include "api/http/HTTPMultiResultHistory.h"
#include "api/http/HTTPMultiResultSnapshot.h"
#include "api/http/HTTPResultData.h"
#include "api/http/HTTPResultHistory.h"
#include "api/http/HTTPResultSnapshot.h"
#include "api/http/HTTPSessionInfo.h"
%}

%checked_handle(API::CapturedHTTPData)
%checked_handle(API::HTTPSessionInfo)
%checked_handle(API::HTTPResultSnapshot)
%checked_handle(API::HTTPResultHistory)
%checked_handle(API::HTTPResultData)
%checked_handle(API::HTTPMultiResultSnapshot)
%checked_handle(API::HTTPMultiResultHistory)
%checked_handle(API::HTTPMultiResultData)
