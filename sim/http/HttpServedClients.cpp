/*
 * Maintains each single-request server's `requests` vector from a request's start until after its
 * client is gone. A starting request is inserted in arrival order before it has connected, so
 * readers filter the vector by the clock instead of updating it. When a request goes, its entry is
 * settled, either marked kept or erased, and its transfer passes on to the line sharing. A
 * destroyed client leaves one shared copy of itself in its entries, from which later lookups are
 * answered. Settling reads the transfer, so it has to come before the transfer is moved or reset.
 */
#include "sim/http/HttpServedClients.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "communication/Exceptions.h"
#include "communication/commands/HTTPCommands.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpTraffic.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// The single-request server the client's current request goes to; none for
// one that never reaches a server.
HttpServerObject* ServerOf(SimState& state, const HttpClientObject& client)
{
    if (!client.transfer || client.transfer->path.outcome != PathOutcome::Connected ||
        !client.transfer->path.listener) {
        return nullptr;
    }
    return state.objects().find<HttpServerObject>(*client.transfer->path.listener);
}

// Earlier arrival first, then the lower serial: (100, 7) sorts before (100, 9), and both before
// (250, 1). The vector must stay sorted this way, since insertion uses a binary search and Settle
// looks for an earlier holder of the identifier only in front of its own entry.
bool Before(const ServedRequest& a, const ServedRequest& b)
{
    return std::tie(a.connectedNs, a.clientSerial) < std::tie(b.connectedNs, b.clientSerial);
}

// Whether the request had reached its server by `nowNs`.
bool Reached(SimState& state, const ServedRequest& request, long long nowNs)
{
    if (request.kept) {
        return true;
    }
    // An entry not yet kept counts only while it is the client's current request; comparing the
    // numbers stops an older entry from being judged by a newer transfer.
    const auto* client = state.objects().find<HttpClientObject>(request.client);
    return client != nullptr && client->requestsStarted == request.request && client->transfer &&
           client->transfer->hasSessionAt(nowNs);
}

// The client's current request goes: its server keeps it listed where it
// connected (once per identifier, the earliest), and forgets it otherwise.
void Settle(SimState& state, const HttpClientObject& client)
{
    HttpServerObject* server = ServerOf(state, client);
    if (server == nullptr) {
        return;
    }
    std::vector<ServedRequest>& requests = server->requests;
    const auto own = std::find_if(requests.begin(), requests.end(), [&client](const ServedRequest& request) {
        return !request.kept && request.clientSerial == client.serial() && request.request == client.requestsStarted;
    });
    if (own == requests.end()) {
        return;
    }
    // The earliest connection holds the identifier: with one kept from moment 100, an own entry of
    // moment 250 under the same identifier is erased.
    const bool listedBefore = std::any_of(
        requests.begin(), own, [&own](const ServedRequest& request) { return request.kept && request.id == own->id; });
    const bool connected =
        client.transfer->startNs <= state.clock().nowNs() && client.transfer->hasSessionAt(LLONG_MAX);
    if (connected && !listedBefore) {
        own->kept = true;
    } else {
        requests.erase(own);
    }
}

// What the request's sender may still send keeps its share of its lines;
// one that never left shares nothing.
void ShareWhatItSends(SimState& state, std::shared_ptr<TcpTransfer> transfer)
{
    if (transfer->startNs <= state.clock().nowNs()) {
        KeepSharing(state, std::move(transfer));
    }
}

} // namespace

void NoteServedRequest(SimState& state, const HttpClientObject& client)
{
    HttpServerObject* server = ServerOf(state, client);
    if (server == nullptr) {
        return;
    }
    ServedRequest noted;
    noted.id = HttpServerId(state) + "/" + HttpClientId(state, client);
    noted.connectedNs = client.transfer->connectedNs();
    noted.clientSerial = client.serial();
    noted.client = client.id();
    noted.request = client.requestsStarted;
    std::vector<ServedRequest>& requests = server->requests;
    // Listed already under that identifier: a later connection adds nothing.
    if (std::any_of(requests.begin(), requests.end(), [&noted](const ServedRequest& request) {
            // A kept entry at 100 makes one noted for 250 superfluous; a kept entry at 300 does
            // not, and the new one goes in ahead of it.
            return request.kept && request.id == noted.id && !Before(noted, request);
        })) {
        return;
    }
    // std::move is only a cast here, so the search still reads `noted` intact whichever argument
    // is evaluated first.
    requests.insert(std::upper_bound(requests.begin(), requests.end(), noted, Before), std::move(noted));
}

void LetRequestGo(SimState& state, HttpClientObject& client)
{
    if (!client.transfer) {
        return;
    }
    Settle(state, client);
    ShareWhatItSends(state, std::make_shared<TcpTransfer>(std::move(*client.transfer)));
    // Moving the value out leaves the optional engaged, so only this reset leaves the client
    // without a request.
    client.transfer.reset();
}

void LetClientGo(SimState& state, HttpClientObject& client)
{
    if (!client.transfer) {
        return;
    }
    const long long nowNs = state.clock().nowNs();
    if (client.transfer->startNs <= nowNs && nowNs < *client.transfer->endNs()) {
        // Set before Settle, so that whether the request connected is judged on the request as cut
        // short now.
        client.transfer->stopNs = nowNs;
    }
    Settle(state, client);
    std::vector<ServedRequest*> listing;
    for (HttpServerObject* server : state.objects().all<HttpServerObject>()) {
        for (ServedRequest& request : server->requests) {
            if (request.clientSerial == client.serial() && request.client == client.id()) {
                // These pointers into the servers' vectors hold only while nothing is inserted or
                // erased, which is why Settle, which may erase, runs first.
                listing.push_back(&request);
            }
        }
    }
    if (listing.empty()) {
        // No entry names the client any more, so the second Settle inside this call finds nothing
        // to change.
        LetRequestGo(state, client);
        return;
    }
    // The servers' views read the copy's request, which shares its lines
    // until its sender stopped as any request that went does.
    auto kept = std::make_shared<HttpClientObject>(static_cast<const HttpClientObject&>(client));
    kept->startType = static_cast<std::int32_t>(Korbalux::Communication::HTTP::RequestStartType::Direct);
    client.transfer.reset();
    // The aliasing pointer refers to the copy's transfer but owns the whole copy, so the line
    // sharing and the servers' views read one and the same request, and neither can outlive it.
    ShareWhatItSends(state, std::shared_ptr<TcpTransfer>(kept, &*kept->transfer));
    for (ServedRequest* request : listing) {
        request->gone = kept;
    }
}

std::vector<std::string> ServedClientIds(SimState& state, const HttpServerObject& server)
{
    const long long nowNs = state.clock().nowNs();
    std::vector<std::string> ids;
    std::unordered_set<std::string> listed;
    for (const ServedRequest& request : server.requests) {
        // Reached is tested first, so that an entry that has not arrived does not use up the
        // identifier for a later one that has.
        if (Reached(state, request, nowNs) && listed.insert(request.id).second) {
            ids.push_back(request.id);
        }
    }
    return ids;
}

RemoteId ServedClientId(SimState& state, const HttpServerObject& server, const std::string& serverClientId)
{
    const long long nowNs = state.clock().nowNs();
    // Walks in the same order with the same test as ServedClientIds, so the client returned is the
    // one behind the listed identifier when several entries share it.
    for (const ServedRequest& request : server.requests) {
        if (request.id == serverClientId && Reached(state, request, nowNs)) {
            return request.client;
        }
    }
    throw Korbalux::Communication::InvalidConfig(serverClientId);
}

HttpClientObject& ServedClient(SimState& state, const HttpServerObject& server, const RemoteId& client,
                               const std::string& serverClientId)
{
    if (auto* live = state.objects().find<HttpClientObject>(client)) {
        return *live;
    }
    // Any entry of the client that has a copy will do, because LetClientGo gives the same one to
    // all it finds.
    for (const ServedRequest& request : server.requests) {
        if (request.gone && request.client == client) {
            return *request.gone;
        }
    }
    throw std::runtime_error("The HTTP client " + serverClientId + " went before its server listed it");
}

} // namespace sim
