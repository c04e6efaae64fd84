#pragma once

// A transmit stream of a Roamling, as Roamling.TxStreamAdd makes it: the device
// sends a number of UDP frames (the payload of its frame, FrameAdd), one
// inter-frame gap apart, after an initial wait, to one destination address and
// UDP port. It has no start or stop of its own: the Roamling prepares, starts
// and stops its traffic together.
//
// The client-side mirror of a stream the Hubstead makes under the device.
//
// Settings are a client-side copy: a setter sends, waits, and keeps the value
// only once accepted. The counts and times start at 100 frames, 10 ms and
// 0 ns (not sent); ports and the address, not known at first, are asked once
// and then kept.
//
// Owned by its Roamling (Roamling::TxStreamAdd / TxStreamRemove). The stream
// owns its frames and its results. The cumulative snapshot is the one object
// a refresh replaces: a refresh of the stream makes a new one, fetched once,
// and drops the one before (a handle to it raises ReferenceError in Python);
// the history is made once and kept.
//
// A stream of a Roamling is a GroupSchedulableObject as a port's stream is,
// but no schedule group takes it: a group sends its members' ids to their
// traffic server, and a Roamling's stream is an object of its Hubstead
// (MembersAdd raises ConfigError). SetScheduleGroup and UnsetScheduleGroup only
// record a group locally.
//
// Teardown (Finalize): the results, the frames first to last (each sends
// "Frame.Destroy"), then "Stream.Destroy"; nothing is awaited.
//
// Errors: awaited commands raise the server's error as the Hubstead
// connection translates it; a port below 1 raises ConfigError (the port and
// the value) before anything is sent. Threads: the interpreter's thread only;
// no lock.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/GroupSchedulableObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/stream/AbstractStream.h"
#include "rpc/ClientObject.h"

namespace API {

class FrameMobile;
class Roamling;
class StreamResultHistory;
class StreamResultSnapshot;

class StreamMobile : public AbstractStream,
                     public AbstractObject,
                     public GroupSchedulableObject,
                     public RefreshMakesFetchedChildren,
                     public Owner,
                     public Korbalux::RPC::ClientObject<StreamMobile>,
                     public proxy::Proxiable<StreamMobile> {
public:
    // Sends "Stream.Create" with the Roamling's id on its Hubstead connection
    // and waits; a failure propagates and nothing is created.
    explicit StreamMobile(Roamling& roamling);
    // Without a Finalize before, drops the children but sends no "Stream.Destroy".
    ~StreamMobile() override;

    bool Initialize() override;
    // "Source Port", "Destination Address", "Destination Port" (each asked of
    // the server while not known yet), "NumberOfFrames", "InterPacketGap",
    // "InitialTimeToWait".
    const AttributeTable& DescriptionAttributes() const override;
    // Teardown as above. No operation may be called afterwards.
    bool Finalize() override;
    // Replaces the cumulative snapshot by a new one, fetched once
    // ("Stream.GetCounters"); when the fetch fails, the snapshot held stays.
    void RefreshImpl() override;

    // The count of frames the device sends per start (-1: until stopped), as
    // last accepted by the server; sends nothing.
    long long NumberOfFramesGet() const override;
    // Sends "Stream.SetNumberOfFrames" and waits, then keeps the value; the
    // value is the server's to judge.
    void NumberOfFramesSet(long long count) override;
    // The gap between the starts of consecutive frames, in nanoseconds, as
    // last accepted by the server; sends nothing.
    long long InterFrameGapGet() const override;
    // Sends "Stream.SetInterFrameGap" (nanoseconds) and waits, then keeps the
    // value.
    void InterFrameGapSet(long long gapNs) override;
    // How long the device waits between the scenario's start and the first
    // frame, in nanoseconds, as last accepted by the server; sends nothing.
    long long InitialTimeToWaitGet() const override;
    // Sends "Stream.SetInitialTimeToWait" (nanoseconds) and waits, then keeps
    // the value.
    void InitialTimeToWaitSet(long long waitNs) override;

    // The IP type-of-service byte of the frames; the getter sends nothing.
    int TypeOfServiceGet() const;
    // Sends "Stream.SetTypeOfService".
    void TypeOfServiceSet(int tos);
    // The UDP source port: sends "Stream.SetLocalPort"; ConfigError below 1, nothing sent.
    void SourcePortSet(int port);
    // Asks "Stream.GetLocalPort" while not known, then answers from the copy.
    int SourcePortGet() const;
    // The UDP destination port: sends "Stream.SetRemotePort"; ConfigError below 1, nothing sent.
    void DestinationPortSet(int port);
    // Asks "Stream.GetRemotePort" while not known, then answers from the copy.
    int DestinationPortGet() const;
    // The destination IP address as text (IPv4 or IPv6): sends "Stream.SetRemoteAddress".
    void DestinationAddressSet(const std::string& address);
    // Asks "Stream.GetRemoteAddress" while not known (empty), then answers from the copy.
    std::string DestinationAddressGet() const;

    // Sends "Stream.ClearCounters" and waits; once the server cleared, the
    // snapshot and the history (where they exist) forget their counters.
    void ResultClear() override;
    // The cumulative counters: made (and fetched once) when none is held,
    // replaced by the stream's next refresh; a failed fetch keeps nothing.
    StreamResultSnapshot* ResultGet() override;
    // The sampled history: made (and fetched once) on the first call, then kept.
    StreamResultHistory* ResultHistoryGet() override;

    // Creates a frame ("Frame.Create") and appends it; a failure adds nothing
    // (a device takes one frame per stream: a second one is refused).
    FrameMobile* FrameAdd();
    // The frames in creation order; a copy.
    std::vector<FrameMobile*> FrameGet();
    // Destroys the frame if this stream holds it ("Frame.Destroy", not
    // awaited); anything else is ignored.
    void FrameDestroy(FrameMobile& frame);

    // The Roamling the stream runs on.
    Roamling* RoamlingGet() const;

private:
    // As the owner of its results: the stream itself, and its history (made
    // on the first call).
    AbstractObject& NodeGet() override;
    const SampledHistory* SampledHistoryGet() override;

    struct Impl;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
