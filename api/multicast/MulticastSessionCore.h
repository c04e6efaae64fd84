#pragma once

// One membership of a multicast-membership family (see MulticastFamily.h): a
// group address and a version, mirroring a session on the server that the
// protocol object created. The versions without source filters join and
// leave the group (MLD: start and stop listening); those with source filters
// listen with a filter mode and a list of sources, the last one the server
// accepted being kept here. The client keeps no joined or listening state and
// checks none: the server decides what a repeated join or a leave means.
//
// Owns at most one counter object and the schedules handed to it (join,
// leave, listen at set times; see MulticastSchedules.h); schedules a script
// keeps itself are detached when the session goes. The family's session base
// class derives from it and the version classes from that; the protocol
// object makes and owns them.
//
// Errors: a filter outside the enumeration throws
// PrivateExceptions::ParseEnumException, then a source text that is no
// address of the family Family::BadAddress naming it (MulticastAddresses.h),
// both ConfigError to scripts and before anything is sent; the server's
// refusals (a source that is no sender's address among them) arrive as the API
// exception of the connection's translation and leave the cached filter as it
// was.
//
// Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "api/core/SchedulableObject.h"
#include "api/multicast/MulticastFamily.h"
#include "api/multicast/MulticastSourceFilter.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API {

template <typename Family>
class MulticastSessionCore : public SchedulableObject, public Korbalux::RPC::ClientObject<typename Family::Session> {
public:
    using Protocol = typename Family::Protocol;
    using Info = typename Family::SessionInfo;
    using Address = typename Family::Address;
    using WireVersion = typename Family::Version;

    // Sends nothing: the protocol created the server's session (`id`).
    MulticastSessionCore(Protocol& protocol, const Korbalux::RPC::RemoteId& id, WireVersion version, Address group);
    ~MulticastSessionCore() override;

    bool Initialize() override;
    // Description attributes "MulticastAddress" and "Version".
    const AttributeTable& DescriptionAttributes() const override;
    // Finalises the counter object, sends "<area>.DestroySession" and waits
    // (its refusal propagates, and the schedules then go with the object),
    // then finalises the schedules (each sending "Schedule.Destroy").
    bool Finalize() override;

    // The group address in its plain text form; sends nothing.
    std::string MulticastAddressGet() const;
    // The session's counter object, made on the first call (its creation
    // command and a first snapshot; a failure leaves nothing and the next call
    // tries again); owned here.
    Info* SessionInfoGet();
    // Finalises and deletes the counter object (the next SessionInfoGet makes
    // a new one). PrivateExceptions::InvalidArgumentException (ConfigError)
    // when there is none ("<session> holds no <info>") or `info` is another
    // one ("<session>: <info> not registered."), which then stays.
    void SessionInfoDestroy(Info& info);

protected:
    // What the version classes publish under the family's names.
    WireVersion VersionSent() const;
    Protocol& ProtocolGet() const;
    // "<area>.<join>" and "<area>.<leave>"; every call sends.
    void SendJoin();
    void SendLeave();
    // Converts the filter, reads the sources (MulticastAddresses.h; in order,
    // repeats kept), sends them, and only once the server accepted keeps the
    // filter and the texts as given. Every call sends.
    void SendListen(MulticastSourceFilter filter, const std::vector<std::string>& sources);
    // The last accepted listen: Include and no sources at first.
    MulticastSourceFilter ListenFilter() const;
    std::vector<std::string> ListenSources() const;

private:
    template <typename>
    friend class MulticastSchedule;

    struct State;
    std::unique_ptr<State> fState;
    // True while the session lives: the schedules made on it that outlive it
    // (a script's own) see it turn false and refuse their calls.
    std::shared_ptr<bool> fAttached = std::make_shared<bool>(true);
};

} // namespace API
