#pragma once

// The echo layer of a port's layer-3 configuration, for one family (see
// EchoFamily.h): it makes, lists and destroys the port's echo (ping)
// sessions. It has no server object of its own; each session has one, which
// the session creates itself.
//
// Owns its sessions: destroying one, or this object, finalises them (oldest
// first), which removes them on the server. The family's protocol class
// derives from it and names the object (Family::Protocol::kObjectName).
//
// Errors: a refused session creation arrives as the API exception of the
// connection's translation; nothing is added then.
//
// Threads: the interpreter's thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/icmp/EchoFamily.h"

namespace API {

class BurstmillPort;

template <typename Family>
class EchoProtocolCore : public AbstractObject {
public:
    using Configuration = typename Family::Configuration;
    using Session = typename Family::Session;

    // Sends nothing.
    explicit EchoProtocolCore(Configuration& configuration);
    ~EchoProtocolCore() override;

    bool Initialize() override;
    // Finalises every session, oldest first; sends nothing of its own.
    bool Finalize() override;

    // A new session with the next identifier of the family's process-wide
    // 16-bit sequence (one for ICMP, one for ICMPv6), or with
    // `identifier` as given (sent unchecked; the server decides). The session
    // sends "<area>.CreateSession", then its default settings; when those fail
    // it is removed again and the error propagates.
    Session* SessionAdd();
    Session* SessionAdd(std::int32_t identifier);
    // The sessions in order of addition; a copy, borrowed pointers.
    std::vector<Session*> SessionGet() const;
    // Finalises and deletes the session; one not made here is ignored.
    void SessionDestroy(Session& session);

    // The port whose IP configuration holds the protocol; sends nothing.
    BurstmillPort* PortGet() const;

protected:
    Configuration& ConfigurationGet() const;

private:
    struct State;
    std::unique_ptr<State> fState;
};

} // namespace API
