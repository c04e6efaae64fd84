/*
 * Asks the server about one session's TCP connection and keeps the answers that need asking only
 * once. Construction creates the server object, and later requests go through the id it returned.
 * Initialize makes the snapshot, while the history waits for its first caller. The state is
 * requested on each call; the segment size and the algorithm stay in Impl, next to the two result
 * objects, until Finalize drops them all.
 */
#include "api/tcp/TCPSessionInfo.h"

#include <optional>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/tcp/TCPResultHistory.h"
#include "api/tcp/TCPResultSnapshot.h"
#include "common/Logger.h"
#include "communication/commands/TCPSessionInfo.h"

namespace API {

namespace TcpInfoWire = Korbalux::Communication::TCP::SessionInfo;

namespace {

constexpr int kFirstState = static_cast<int>(TCPConnectionState::CLOSED);
constexpr int kLastState = static_cast<int>(TCPConnectionState::TIME_WAIT);

} // namespace

// The history is declared after the snapshot so that it goes first.
struct TCPSessionInfo::Impl {
    LazyChild<TCPResultSnapshot> snapshot;
    LazyChild<TCPResultHistory> history;
    // This and the next field are empty until the server has given a usable answer.
    std::optional<TCPCongestionAvoidanceAlgorithm> congestionAvoidance;
    std::optional<int> maximumSegmentSize;
};

TCPSessionInfo::TCPSessionInfo(Owner& session)
    : AbstractObject(session.NodeGet(), "TCPSessionInfo"),
      Korbalux::RPC::ClientObject<TCPSessionInfo>(session.getClient(), RemoteGet<TcpInfoWire::Create>(session)),
      fImpl(std::make_unique<Impl>())
{
}

TCPSessionInfo::~TCPSessionInfo() = default;

bool TCPSessionInfo::Initialize()
{
    // Called for its effect: the snapshot is made and kept, and the pointer is not needed here. A
    // failure leaves before the base class is initialized.
    ResultGet();
    return AbstractObject::Initialize();
}

const AttributeTable& TCPSessionInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<TCPSessionInfo>({
        {"ConnectionState", &TCPSessionInfo::ConnectionStateGet},
        {"CongestionAvoidanceAlgorithm", &TCPSessionInfo::CongestionAvoidanceAlgorithmGet},
        {"MaximumSegmentSize", &TCPSessionInfo::MaximumSegmentSizeGet},
    });
    return table;
}

bool TCPSessionInfo::Finalize()
{
    // Leaves fImpl null, so the getters that read it must not be called afterwards.
    fImpl.reset();
    return AbstractObject::Finalize();
}

TCPConnectionState TCPSessionInfo::ConnectionStateGet() const
{
    const std::int32_t state = RemoteGet<TcpInfoWire::GetConnectionState>(*this);
    // Checked while still a plain number, so that no value without an enumerator leaves this
    // method: 11 is cast, 12 becomes CLOSED.
    if (state < kFirstState || state > kLastState) {
        if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::ERROR)) {
            Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::ERROR);
            helper.ss() << "Invalid connection state: " << state;
        }
        return TCPConnectionState::CLOSED;
    }
    return static_cast<TCPConnectionState>(state);
}

int TCPSessionInfo::MaximumSegmentSizeGet() const
{
    if (!fImpl->maximumSegmentSize) {
        // The assignment happens only once the request has returned; if it throws, the field stays
        // empty and the next call asks again.
        fImpl->maximumSegmentSize = RemoteGet<TcpInfoWire::GetMaximumSegmentSize>(*this);
    }
    return *fImpl->maximumSegmentSize;
}

TCPCongestionAvoidanceAlgorithm TCPSessionInfo::CongestionAvoidanceAlgorithmGet() const
{
    if (!fImpl->congestionAvoidance) {
        const std::string name = RemoteGet<TcpInfoWire::GetCongestionAvoidanceAlgorithm>(*this);
        // Must come before the parse and the store: an unknown name throws here, so it is never
        // kept.
        Checks::RefuseIf<TcpInfoWire::GetCongestionAvoidanceAlgorithm>(
            getClient(), Detail::UnknownTCPCongestionAvoidanceAlgorithm(name));
        fImpl->congestionAvoidance = ParseTCPCongestionAvoidanceAlgorithmFromString(name);
    }
    return *fImpl->congestionAvoidance;
}

TCPResultSnapshot* TCPSessionInfo::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<TCPResultSnapshot>(*this); });
}

TCPResultHistory* TCPSessionInfo::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<TCPResultHistory>(*this); });
}

} // namespace API
