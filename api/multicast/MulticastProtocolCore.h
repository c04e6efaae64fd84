#pragma once

// The multicast-membership protocol object of a port's layer-3 configuration,
// for one family (see MulticastFamily.h): it mirrors a protocol object on the
// server (created when this is made, destroyed by Finalize), makes, lists and
// destroys the member sessions, one group and version each, and holds at most
// one counter object of its own.
//
// Owns its sessions (in creation order) and its counter object: destroying
// one, or this object, finalises them, which removes them on the server. The
// family's protocol class derives from it, names the object and states when
// its destroy command goes (Family::Protocol::kRules, MulticastProtocolRules).
//
// Errors: a group text that is no address of the family throws
// Family::BadAddress naming it (MulticastAddresses.h), before anything is
// sent; refusals of the server (a group that is no multicast address among
// them) arrive as the API exception of the connection's translation, and
// nothing is added.
//
// Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/multicast/MulticastFamily.h"
#include "rpc/ClientObject.h"

namespace API {

template <typename Family>
class MulticastProtocolCore : public AbstractObject, public Korbalux::RPC::ClientObject<typename Family::Protocol> {
public:
    using Configuration = typename Family::Configuration;
    using Session = typename Family::Session;
    using Info = typename Family::ProtocolInfo;

    // Sends "<area>.Create" with the id of the layer-3 configuration that owns
    // it and waits; its refusal propagates and nothing is made.
    explicit MulticastProtocolCore(Owner& configuration);
    ~MulticastProtocolCore() override;

    // Sends nothing.
    bool Initialize() override;
    // Finalises the sessions (oldest first) and the counter object, and sends
    // "<area>.Destroy" (before or after them, awaited or not: the family's
    // rules).
    bool Finalize() override;

    // The sessions in order of creation, every version; borrowed pointers.
    std::vector<Session*> SessionGet() const;
    // The protocol's counter object, made on the first call ("<area>.ProtocolInfo.Create"
    // and a first snapshot; a failure leaves nothing and the next call tries
    // again); owned here.
    Info* ProtocolInfoGet();
    // Finalises and deletes the counter object (the next ProtocolInfoGet makes
    // a new one). PrivateExceptions::InvalidArgumentException (ConfigError)
    // when there is none ("<protocol> holds no <info>") or `info` is another
    // one ("<protocol>: <info> not registered."), which then stays.
    void ProtocolInfoDestroy(Info& info);

protected:
    // Reads `group` (MulticastAddresses.h), sends "<area>.CreateSession" with
    // the version and the group, and keeps the new session of the version's
    // class (made by Family::Protocol::NewSession). A session whose making or
    // Initialize fails is destroyed on the server again, and the error
    // propagates.
    Session* AddSession(typename Family::Version version, const std::string& group);
    // Finalises and deletes the session; one not made here is ignored.
    void DestroySession(Session& session);

private:
    struct State;
    std::unique_ptr<State> fState;
};

} // namespace API
