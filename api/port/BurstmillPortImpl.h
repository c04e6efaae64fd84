#pragma once

// The private state of a port, shared by the files that implement the port's
// areas (object, layer stack, capabilities). Not for use outside the port.
//
// Field order is teardown order, reversed: C++ releases members last-declared
// first, and each ChildList releases its children first-added first. So the
// capability objects go before the records they were made from, the layer 3
// before the PPPoE clients, those before the VLAN tags, the VLAN tags before the
// layer 2. Families of children added later take their place between the layer
// 3 and the capability records (see api/port/BurstmillPort.h).

#include <optional>

#include "api/core/Capabilities.h"
#include "api/core/ChildList.h"
#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/port/BurstmillPort.h"
#include "api/port/Layer2Configuration.h"
#include "api/port/Layer3Configuration.h"
#include "api/results/BurstmillPortResultHistory.h"
#include "api/results/BurstmillPortResultSnapshot.h"
#include "api/rtp/RTCPProtocol.h"
#include "api/rtp/RTPProtocol.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
#include "api/rx/OutOfSequence.h"
#include "api/capture/CaptureRawPacket.h"
#include "api/http/HTTPClient.h"
#include "api/http/HTTPMultiClient.h"
#include "api/http/HTTPMultiServer.h"
#include "api/http/HTTPServer.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
#include "api/stream/Stream.h"
#include "api/tcp/TCPTunnel.h"
#include "api/tcp/TelnetClient.h"
#include "communication/Capabilities.h"

namespace API {

struct BurstmillPort::Impl {
    Impl(BurstmillPort& port, BurstmillInterface& interface) : port(&port), interface(&interface) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Builds the capability list unless it exists (api/port/BurstmillPortCapabilities.cpp).
    void initializeCapabilities();

    BurstmillPort* const port;
    BurstmillInterface* const interface;
    // Made on first use; released after every other child.
    LazyChild<BurstmillPortResultSnapshot> resultSnapshot;
    LazyChild<BurstmillPortResultHistory> resultHistory;
    // Empty until set; once set, kept for the port's life.
    std::optional<ChildObject<Layer2Configuration>> layer2;
    ChildList<VLANTag> vlanTags;
    ChildList<PPPoEClient> pppoeClients;
    std::optional<ChildObject<Layer3Configuration>> layer3;
    // Child families, in the order their teardown asks for (the last goes first).
    ChildList<HTTPServer> httpServers;
    ChildList<HTTPClient> httpClients;
    ChildList<HTTPMultiClient> httpMultiClients;
    ChildList<HTTPMultiServer> httpMultiServers;
    ChildList<RTPProtocol> rtpEndpoints;
    ChildList<RTCPProtocol> rtcpEndpoints;
    ChildList<TelnetClient> telnetClients;
    ChildList<TCPTunnel> tcpTunnels;
    ChildList<Stream> streams;
    ChildList<LatencyBasic> latencyBasics;
    ChildList<LatencyDistribution> latencyDistributions;
    ChildList<OutOfSequence> outOfSequenceAnalysers;
    ChildList<CaptureRawPacket> captures;
    ChildList<TriggerBasic> basicTriggers;
    ChildList<TriggerSizeDistribution> sizeDistributionTriggers;
    Korbalux::Communication::CapabilityList capabilityRecords;
    ChildList<Capability> capabilities;
};

} // namespace API
