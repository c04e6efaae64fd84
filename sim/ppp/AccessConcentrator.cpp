/*
 * Decides how each PPPoE start, stop and protocol change turns out, and reports every step to a
 * PPPoEConversation that puts it on the wire. StartSession moves the client through Discovering
 * and Requesting to SessionActive in one call, and any throw on the way ends in its outer catch.
 * Ids and values in use are found by scanning the active clients and their PPP objects, so status
 * and `up` flags must be correct before anyone else negotiates. Starting a session and opening a
 * protocol share Negotiate; failure and termination share TakeDown.
 */
#include "sim/ppp/AccessConcentrator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "sim/SimState.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"
#include "sim/ppp/PPPFrames.h"
#include "sim/ppp/PPPoESettings.h"

namespace sim {

// The modified EUI-64 identifier of 00:00:5e:00:53:fd, a documentation MAC.
const char* const kConcentratorInterfaceId = "02:00:5e:ff:fe:00:53:fd";

namespace {

namespace Errors = Korbalux::Communication;

// PPP session ids run from 1 to 0xfffe (0 and 0xffff are reserved).
constexpr int kLastSessionId = 0xfffe;

class AuthenticationFailed : public Errors::InitializationError {
public:
    explicit AuthenticationFailed(const std::string& reason)
        : InitializationError("PPP authentication failed: " + reason)
    {
    }
};

// Raised after the refusal has gone to the conversation, so a capture shows the reject before any
// link termination.
class AddressPoolExhausted : public Errors::InitializationError {
public:
    AddressPoolExhausted() : InitializationError("IPCP: no address left in the pool") {}
};

// Null when the client has no PPP object; callers take that as nothing to run or take down.
PPPObject* FindPPP(SimState& state, const PPPoEClientObject& client)
{
    return client.ppp ? state.objects().find<PPPObject>(*client.ppp) : nullptr;
}

// The PPP objects of the running sessions other than `self`.
std::vector<const PPPObject*> OtherSessions(SimState& state, const PPPObject& self)
{
    std::vector<const PPPObject*> others;
    for (const PPPoEClientObject* client : state.objects().all<PPPoEClientObject>()) {
        if (!client->active()) {
            continue;
        }
        const PPPObject* ppp = FindPPP(state, *client);
        // The session being negotiated is already active at this point, so the scan meets it too
        // and has to leave it out.
        if (ppp != nullptr && ppp != &self) {
            others.push_back(ppp);
        }
    }
    return others;
}

// The local values of `protocol` that other running sessions hold, and the
// concentrator's own `concentratorValue`: none of them can be given to another session.
std::set<std::string> TakenValues(SimState& state, const PPPObject& self, NetworkControl protocol,
                                  const std::string& concentratorValue)
{
    std::set<std::string> taken{concentratorValue};
    for (const PPPObject* other : OtherSessions(state, self)) {
        const NetworkControlState& control = other->control(protocol);
        // `local` survives a close or a session's end, so `up` decides: the value of a protocol
        // that is down is free for others.
        if (control.up && control.local) {
            taken.insert(*control.local);
        }
    }
    return taken;
}

// Gives the lowest id no active client holds: with 1, 2 and 4 in use the answer is 3. An ended
// session's id is therefore reused at once.
int FreeSessionId(SimState& state)
{
    std::set<int> used;
    for (const PPPoEClientObject* client : state.objects().all<PPPoEClientObject>()) {
        if (client->active()) {
            used.insert(client->sessionId);
        }
    }
    for (int id = 1; id <= kLastSessionId; ++id) {
        if (used.count(id) == 0) {
            return id;
        }
    }
    throw Errors::SessionUnavailable();
}

// The result points into the settings' own user list; callers here only test it for null and keep
// nothing.
const PPPUser* FindUser(const PPPoESettings& settings, auto matches)
{
    const auto found = std::find_if(settings.users.begin(), settings.users.end(), matches);
    return found == settings.users.end() ? nullptr : &*found;
}

// Returns normally when the credentials pass and throws otherwise. A missing credential is refused
// before the user list is searched, because the comparisons dereference the optionals.
void Authenticate(const PPPoESettings& settings, const PPPObject& ppp)
{
    switch (settings.authentication) {
    case PPPAuthentication::None:
        return;
    case PPPAuthentication::PAP:
        if (!ppp.papPeerId || !ppp.papPassword) {
            throw AuthenticationFailed("PAP required, no PAP peer id and password configured");
        }
        if (!FindUser(settings, [&](const PPPUser& user) {
                return user.peerId == *ppp.papPeerId && user.secret == *ppp.papPassword;
            })) {
            throw AuthenticationFailed("PAP peer id or password refused");
        }
        return;
    case PPPAuthentication::CHAP:
        if (!ppp.chapSecret) {
            throw AuthenticationFailed("CHAP required, no CHAP secret configured");
        }
        // The response names the PAP peer id where one is configured.
        if (!FindUser(settings, [&](const PPPUser& user) {
                // Without a PAP peer id the secret alone selects the user, so any user's secret
                // passes. With one configured, both must belong to the same user.
                return user.secret == *ppp.chapSecret && (!ppp.papPeerId || user.peerId == *ppp.papPeerId);
            })) {
            throw AuthenticationFailed("CHAP response refused");
        }
        return;
    }
}

// The address is settled before any frame is recorded, and the PPP object is written last, so an
// exhausted pool leaves its IPCP state as it was.
void NegotiateIPCP(SimState& state, PPPObject& ppp, PPPoEConversation& talk)
{
    const PPPoESettings& settings = state.settings<PPPoESettings>();
    const std::set<std::string> taken = TakenValues(state, ppp, NetworkControl::IPCP, settings.localIPv4);
    // A proposed address is accepted unless someone holds it; otherwise, and
    // for "0.0.0.0", the concentrator imposes the first free one of its pool.
    std::string local = ppp.ipcpProposed;
    // A proposed address need not lie in the pool; being unused is enough.
    if (local == kNoIPv4Address || taken.count(local) != 0) {
        local.clear();
        const std::uint32_t first = IPv4Value(Korbalux::IPv4Address::FromString(settings.poolFirst));
        // A pool never wraps past 255.255.255.255.
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{first} + settings.poolSize, 0x100000000ULL);
        for (std::uint64_t value = first; value < end && local.empty(); ++value) {
            const std::string candidate = Korbalux::IPv4Address(static_cast<std::uint32_t>(value)).toString();
            if (taken.count(candidate) == 0) {
                local = candidate;
            }
        }
        // Also reached with a pool size of 0, where the loop never runs.
        if (local.empty()) {
            talk.refuse(NetworkControl::IPCP, ppp.ipcpProposed);
            throw AddressPoolExhausted();
        }
    }
    talk.negotiate(NetworkControl::IPCP, ppp.ipcpProposed, local, settings.localIPv4);
    ppp.ipcp.local = local;
    ppp.ipcp.remote = settings.localIPv4;
    ppp.ipcp.up = true;
}

std::string InterfaceIdText(const std::array<std::uint8_t, 8>& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Room for the separator, two hex digits and the terminator; the first byte has no
        // separator.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", text.empty() ? "" : ":", byte);
        text += pair;
    }
    return text;
}

std::string DerivedInterfaceId(SimState& state, const PPPObject& ppp)
{
    const PPPoEClientObject& client = state.objects().get<PPPoEClientObject>(ppp.client);
    const PortObject& port = state.objects().get<PortObject>(client.port);
    // Only the last 8 of the 16 bytes are kept, so the prefix passed in does not show in the
    // result.
    const std::array<std::uint8_t, 16> address =
        AddressFromInterfaceIdentifier(Korbalux::IPv6Address(), port.macAddress()).getBytes();
    std::array<std::uint8_t, 8> id{};
    std::copy(address.begin() + 8, address.end(), id.begin());
    return InterfaceIdText(id);
}

void NegotiateIPv6CP(SimState& state, PPPObject& ppp, PPPoEConversation& talk)
{
    const std::set<std::string> taken = TakenValues(state, ppp, NetworkControl::IPv6CP, kConcentratorInterfaceId);
    // A clash (two ports with one MAC) makes the concentrator impose a
    // locally administered identifier made from the object's serial number.
    const std::string proposed = DerivedInterfaceId(state, ppp);
    std::string local = proposed;
    if (taken.count(local) != 0) {
        std::array<std::uint8_t, 8> id{0x02};
        for (int i = 0; i < 7; ++i) {
            // Fills from the end, lowest byte last, and leaves the leading 0x02 alone: serial
            // 0x1234 gives 02:00:00:00:00:00:12:34.
            id[7 - i] = static_cast<std::uint8_t>(ppp.serial() >> (8 * i));
        }
        local = InterfaceIdText(id);
    }
    talk.negotiate(NetworkControl::IPv6CP, proposed, local, kConcentratorInterfaceId);
    ppp.ipv6cp.local = local;
    ppp.ipv6cp.remote = kConcentratorInterfaceId;
    ppp.ipv6cp.up = true;
}

// Expects an active session. What a throw means is up to the caller: StartSession ends the
// session, OpenNetworkControl lets the error pass and keeps it.
void Negotiate(SimState& state, PPPObject& ppp, NetworkControl protocol, PPPoEConversation& talk)
{
    if (protocol == NetworkControl::IPCP) {
        NegotiateIPCP(state, ppp, talk);
    } else {
        NegotiateIPv6CP(state, ppp, talk);
    }
}

// Leaves `open`, `local` and `remote` untouched: the next start negotiates the same protocols
// again, and LocalValue still answers the last negotiated value.
void TakeDown(PPPObject& ppp)
{
    ppp.ipv6cp.up = false;
    ppp.ipcp.up = false;
    ppp.lcpOpened = false;
}

} // namespace

int StartSession(SimState& state, PPPoEClientObject& client)
{
    if (client.active()) {
        // Must come before the new conversation and the id search, so that the old session's
        // closing frames carry its own id and its id and addresses are released first.
        TerminateSession(state, client);
    }
    const PPPoESettings& settings = state.settings<PPPoESettings>();
    PPPObject* ppp = FindPPP(state, client);
    // What goes on the wire: nothing without a PPP object to run, since the
    // client has nothing to start with.
    PPPoEConversation talk(state, client);
    // Set once LCP is open; it tells the catch below whether there is a link to terminate.
    bool linkUp = false;
    try {
        client.status = PPPoEStatus::Discovering;
        if (ppp != nullptr) {
            talk.discover();
        }
        // An empty name stands for a network without a concentrator. The test follows the PADI,
        // which is sent even if nobody answers.
        if (settings.concentratorName.empty()) {
            throw Errors::PPPoEDiscoveryTimeout();
        }
        if (ppp != nullptr) {
            talk.offer(settings.services);
        }
        client.status = PPPoEStatus::Requesting;
        // An empty name on the client or an empty list on the concentrator accepts everything;
        // otherwise the name must match one entry exactly.
        if (!client.serviceName.empty() && !settings.services.empty() &&
            std::find(settings.services.begin(), settings.services.end(), client.serviceName) ==
                settings.services.end()) {
            throw Errors::PPPoEServiceNameError();
        }
        // Tested after discovery and service, so a client without a PPP object still gets those
        // errors first.
        if (ppp == nullptr) {
            throw Errors::IncompleteConfig();
        }
        talk.request();
        int sessionId = 0;
        try {
            sessionId = FreeSessionId(state);
        } catch (...) {
            // Id 0 makes the confirmation an error reply. `linkUp` is still false, so no terminate
            // frames follow.
            talk.confirm(0);
            throw;
        }
        talk.confirm(sessionId);
        talk.establishLink(settings.authentication);
        linkUp = true;
        try {
            Authenticate(settings, *ppp);
        } catch (...) {
            // The refusal has to be recorded here, before the outer catch adds the link's
            // termination.
            talk.authenticate(settings.authentication, *ppp, false);
            throw;
        }
        talk.authenticate(settings.authentication, *ppp, true);
        ppp->lcpOpened = true;
        client.status = PPPoEStatus::SessionActive;
        client.sessionId = sessionId;
        // IPCP goes first, and its failure ends the start before IPv6CP is tried. With neither
        // protocol open the session still comes up.
        for (NetworkControl protocol : {NetworkControl::IPCP, NetworkControl::IPv6CP}) {
            if (ppp->control(protocol).open) {
                Negotiate(state, *ppp, protocol, talk);
            }
        }
        return sessionId;
    } catch (...) {
        // The conversation keeps its own session id, so the closing frames below do not depend on
        // the client's status changed here.
        client.status = PPPoEStatus::Terminated;
        if (ppp != nullptr) {
            TakeDown(*ppp);
        }
        if (linkUp) {
            // The concentrator ends a session it cannot complete.
            talk.terminate(false);
        }
        throw;
    }
}

void TerminateSession(SimState& state, PPPoEClientObject& client)
{
    if (client.status == PPPoEStatus::Initial) {
        return;
    }
    if (client.active()) {
        // Comes before the status change because the conversation takes the session id only from
        // an active client.
        PPPoEConversation(state, client).terminate(true);
    }
    if (PPPObject* ppp = FindPPP(state, client)) {
        TakeDown(*ppp);
    }
    client.status = PPPoEStatus::Terminated;
}

namespace {

bool SessionUp(SimState& state, const PPPObject& ppp)
{
    const PPPoEClientObject* client = state.objects().find<PPPoEClientObject>(ppp.client);
    return client != nullptr && client->active();
}

} // namespace

void OpenNetworkControl(SimState& state, PPPObject& ppp, NetworkControl protocol)
{
    NetworkControlState& control = ppp.control(protocol);
    // Stays set even if no session runs or the negotiation throws, so the next start tries the
    // protocol again.
    control.open = true;
    if (!control.up && SessionUp(state, ppp)) {
        PPPoEConversation talk(state, state.objects().get<PPPoEClientObject>(ppp.client));
        Negotiate(state, ppp, protocol, talk);
    }
}

void CloseNetworkControl(SimState& state, PPPObject& ppp, NetworkControl protocol)
{
    NetworkControlState& control = ppp.control(protocol);
    // The terminate frames are recorded only for a protocol that is really up in a running
    // session; otherwise just the flags change.
    if (control.up && SessionUp(state, ppp)) {
        PPPoEConversation(state, state.objects().get<PPPoEClientObject>(ppp.client)).closeNetworkControl(protocol);
    }
    control.open = false;
    control.up = false;
}

std::string LocalValue(SimState& state, const PPPObject& ppp, NetworkControl protocol)
{
    const NetworkControlState& control = ppp.control(protocol);
    // Does not look at `up`: after a close or a session's end this is still the last negotiated
    // value.
    if (control.local) {
        return *control.local;
    }
    return protocol == NetworkControl::IPCP ? ppp.ipcpProposed : DerivedInterfaceId(state, ppp);
}

} // namespace sim
