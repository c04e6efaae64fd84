#pragma once

// Every command of a Hubstead server, by wire area: its own (HSDaemon), its
// devices' (MobileDevice), and the traffic commands of the objects that run on
// a device. A command a Hubstead shares with a traffic server keeps its one
// type in its area header and joins this list as well as Catalogue.h's; the
// traffic commands only a device takes are in RoamlingTraffic.h. The simulator
// refuses to register a command that is in neither catalogue, and a test checks
// that each of its two servers serves exactly its own.

#include "communication/commands/Command.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameResults.h"
#include "communication/commands/HSDaemon.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/Latency.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/MobileDevice.h"
#include "communication/commands/RoamlingTraffic.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"

namespace Korbalux::Communication {

// What a device's stream, frame and receive analysers take of the traffic
// areas ports use.
namespace DeviceTraffic {

using StreamCommands = CommandList<Stream::Create, Stream::Destroy, Stream::ClearCounters, Stream::SetNumberOfFrames,
                                   Stream::SetInterFrameGap, Stream::SetInitialTimeToWait>;
using FrameCommands =
    CommandList<Frame::Create, Frame::Destroy, Frame::ClearCounters, Frame::EnableTag, Frame::SetTagPosition,
                Frame::SetAutomaticTagPosition, Frame::GetTagPosition, Frame::GetTagFormat, Frame::GetTagMetrics>;
using TriggerCommands = CommandList<Trigger::CreateBasic, Trigger::Destroy, Trigger::ClearCounters>;
using LatencyBasicCommands =
    ConcatCommandLists<CommandList<Latency::Basic::Create, Latency::Basic::Destroy, Latency::Basic::ClearCounters>,
                       Latency::Basic::Tags::Commands>;
using LatencyTrackerCommands =
    ConcatCommandLists<CommandList<Latency::Tracker::Create, Latency::Tracker::Destroy, Latency::Tracker::GetRange,
                                   Latency::Tracker::SetRange, Latency::Tracker::GetBucketWidth,
                                   Latency::Tracker::GetBucketCount, Latency::Tracker::Reset>,
                       Latency::Tracker::Tags::Commands>;

// A device's HTTP client and its session, read once the scenario ran.
using HttpClientCommands =
    CommandList<HTTP::Client::Create, HTTP::Client::Destroy, HTTP::Client::GetRequestStatus, HTTP::Client::GetClientId,
                HTTP::Client::GetServerId, HTTP::Client::GetServerClientId, HTTP::Client::SetRequestDuration,
                HTTP::Client::SetRateLimit, HTTP::Client::SetMethod, HTTP::Client::SetRemoteAddress,
                HTTP::Client::GetRemoteAddress, HTTP::Client::GetRemotePort, HTTP::Client::GetLocalPort,
                HTTP::Client::SetTypeOfService, HTTP::Client::History::SetHistoryInterval,
                HTTP::Client::History::GetHistoryInterval>;
using Commands = ConcatCommandLists<
    StreamCommands, Stream::DeviceCommands, Stream::Results::Commands, FrameCommands, Frame::DeviceCommands,
    Frame::Results::Commands, TriggerCommands, Trigger::DeviceFilter::Commands, Trigger::Results::Commands,
    LatencyBasicCommands, Latency::Basic::DeviceFilter::Commands, Latency::Basic::Results::Commands,
    LatencyTrackerCommands, Latency::Tracker::DeviceFilter::Commands, Latency::Tracker::Results::Commands,
    HttpClientCommands, HTTP::Client::Device::Commands, HTTP::SessionInfo::Commands>;

} // namespace DeviceTraffic

using HubsteadCatalogue = ConcatCommandLists<HSDaemon::Commands, MobileDevice::Commands, DeviceTraffic::Commands>;

} // namespace Korbalux::Communication
