/*
 * Represents one HTTP session seen from either end: a client's own session, or a server's session
 * for one client id. Both constructors create the remote object and then let ReadRequest fetch the
 * request's type, value and method once, so those getters send nothing later. A non-null request
 * owner marks the client side and decides where status and error text come from. The snapshot is
 * made during Initialize, the history and the TCP view when first asked for. Destroy goes through
 * the owner, which holds the object.
 */
#include "api/http/HTTPSessionInfo.h"

#include "api/core/ChildObject.h"
#include "api/core/EnumNames.h"
#include "api/core/EnumWire.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/http/HTTPResultHistory.h"
#include "api/http/HTTPResultSnapshot.h"
#include "api/http/HTTPSessionOwner.h"
#include "api/tcp/TCPSessionInfo.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPSessionInfo.h"

namespace API {

namespace HttpWire = Korbalux::Communication::HTTP;
namespace SessionInfoWire = Korbalux::Communication::HTTP::SessionInfo;

namespace {

constexpr Detail::EnumName<HTTPSessionInfo::Role> kRoleNames[] = {
    {HTTPSessionInfo::Role::Client, "Client"},
    {HTTPSessionInfo::Role::Server, "Server"},
};

constexpr Detail::EnumWire<HTTPRequestType, HttpWire::RequestType> kTypeWire[] = {
    {HTTPRequestType::Size, HttpWire::RequestType::Size},
    {HTTPRequestType::Duration, HttpWire::RequestType::Duration},
};

} // namespace

std::string ConvertRoleToString(HTTPSessionInfo::Role role) { return Detail::EnumToName(kRoleNames, role); }

// The API:: qualifier is needed: inside the class the plain name finds this member again and would
// recurse without end.
std::string HTTPSessionInfo::ConvertRoleToString(Role role) { return API::ConvertRoleToString(role); }

struct HTTPSessionInfo::Impl {
    // Not owned; the owner must outlive the session, as Destroy calls it.
    HTTPSessionOwner* owner = nullptr;
    // The request's owner for a client's session; null for a server's.
    HTTPRequestOwner* request = nullptr;
    // Empty for a client's session; for a server's it is the key under which HTTPServer keeps the
    // session.
    std::string serverClientId;
    HTTPRequestType requestType = HTTPRequestType::Size;
    long long requestValue = 0;
    HTTPRequestMethod method = HTTPRequestMethod::Undefined;
    // Released last-declared first: the TCP view, the history, the snapshot.
    LazyChild<HTTPResultSnapshot> snapshot;
    LazyChild<HTTPResultHistory> history;
    LazyChild<TCPSessionInfo> tcp;
};

HTTPSessionInfo::HTTPSessionInfo(HTTPRequestOwner& owner)
    : AbstractObject(owner.NodeGet(), "HTTPSessionInfo"),
      Korbalux::RPC::ClientObject<HTTPSessionInfo>(owner.getClient(),
                                                   RemoteGet<SessionInfoWire::CreateClientInfo>(owner))
{
    // The owner is passed a second time as the request's owner, which makes RoleGet answer Client.
    ReadRequest(owner, &owner);
}

HTTPSessionInfo::HTTPSessionInfo(HTTPSessionOwner& owner, const std::string& serverClientId)
    : AbstractObject(owner.NodeGet(), "HTTPSessionInfo"),
      Korbalux::RPC::ClientObject<HTTPSessionInfo>(
          owner.getClient(), RemoteGet<SessionInfoWire::CreateServerInfoForClient>(owner, serverClientId))
{
    ReadRequest(owner, nullptr);
    // Only possible after ReadRequest, which creates fImpl.
    fImpl->serverClientId = serverClientId;
}

void HTTPSessionInfo::ReadRequest(HTTPSessionOwner& owner, HTTPRequestOwner* request)
{
    try {
        // Filled as a local and moved into fImpl at the end, so a failed query never leaves a
        // half-filled state.
        auto impl = std::make_unique<Impl>();
        impl->owner = &owner;
        impl->request = request;
        // The reply names a type the table holds: the command refuses any other.
        impl->requestType = Detail::FromWire(
            kTypeWire, static_cast<HttpWire::RequestType>(RemoteGet<SessionInfoWire::GetRequestType>(*this)));
        impl->requestValue = RemoteGet<SessionInfoWire::GetRequestValue>(*this);
        const std::string method = RemoteGet<SessionInfoWire::GetMethod>(*this);
        // An unknown method name is refused here, before it reaches the parser.
        Checks::RefuseIf<SessionInfoWire::GetMethod>(getClient(), Detail::UnknownHTTPRequestMethod(method));
        impl->method = ParseHTTPRequestMethodFromString(method);
        fImpl = std::move(impl);
    } catch (...) {
        // ReadRequest runs inside the constructors, so after a throw Finalize never gets a turn;
        // the remote object just created has to be destroyed here.
        getClient().send_no_return<SessionInfoWire::Destroy>(getRemoteId());
        throw;
    }
}

HTTPSessionInfo::~HTTPSessionInfo() = default;

bool HTTPSessionInfo::Initialize()
{
    // Called for its side effect: the snapshot is made now, so a failure to fetch the first
    // counters shows up during initialisation.
    ResultGet();
    return AbstractObject::Initialize();
}

HTTPResultSnapshot* HTTPSessionInfo::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<HTTPResultSnapshot>(*this); });
}

HTTPResultHistory* HTTPSessionInfo::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<HTTPResultHistory>(*this); });
}

const AttributeTable& HTTPSessionInfo::DescriptionAttributes() const
{
    // The size and duration conditions exclude each other, so at most one of the two applies to a
    // session. The status condition leaves out server sessions and clients on a device.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPSessionInfo>({
        {"Role", [](const HTTPSessionInfo& self) { return ConvertRoleToString(self.RoleGet()); }},
        {"Request.Status", &HTTPSessionInfo::RequestStatusGet,
         [](const HTTPSessionInfo& self) { return self.RoleGet() == Role::Client && !self.RunsOnDevice(); }},
        {"Request.Method", &HTTPSessionInfo::RequestMethodGet},
        {"Request.Size", [](const HTTPSessionInfo& self) { return DataSize(self.RequestValueGet()); },
         [](const HTTPSessionInfo& self) { return self.RequestTypeGet() == HTTPRequestType::Size; }},
        {"Request.Duration", [](const HTTPSessionInfo& self) { return Duration(self.RequestValueGet()); },
         [](const HTTPSessionInfo& self) { return self.RequestTypeGet() == HTTPRequestType::Duration; }},
    });
    return table;
}

bool HTTPSessionInfo::Finalize()
{
    // Sent before fImpl is reset, so the command precedes the release of the snapshot, history and
    // TCP view. The getters that read fImpl must not be used afterwards.
    getClient().send_no_return<SessionInfoWire::Destroy>(getRemoteId());
    fImpl.reset();
    return AbstractObject::Finalize();
}

HTTPSessionInfo::Role HTTPSessionInfo::RoleGet() const { return fImpl->request ? Role::Client : Role::Server; }

std::string HTTPSessionInfo::ServerClientIdGet() const { return fImpl->serverClientId; }

HTTPRequestMethod HTTPSessionInfo::RequestMethodGet() const { return fImpl->method; }

HTTPRequestType HTTPSessionInfo::RequestTypeGet() const { return fImpl->requestType; }

// The unit depends on the type: a data size for Size, a time for Duration.
long long HTTPSessionInfo::RequestValueGet() const { return fImpl->requestValue; }

long long HTTPSessionInfo::RequestDurationGet() const
{
    // With type Size and value 5000 this gives 0 and RequestSizeGet gives 5000; with type Duration
    // it is the other way round.
    return RequestTypeGet() == HTTPRequestType::Duration ? fImpl->requestValue : 0;
}

long long HTTPSessionInfo::RequestSizeGet() const
{
    return RequestTypeGet() == HTTPRequestType::Size ? fImpl->requestValue : 0;
}

HTTPRequestStatus HTTPSessionInfo::RequestStatusGet() const
{
    // A client's session leaves the answer to its owner; a server's session asks the server on
    // every call.
    if (fImpl->request) {
        return fImpl->request->RequestStatusGet();
    }
    const std::int32_t wire = RemoteGet<SessionInfoWire::GetRequestStatus>(*this);
    return Detail::HTTPRequestStatusFromWire(wire);
}

std::string HTTPSessionInfo::ErrorMessageGet() const
{
    if (fImpl->request) {
        return fImpl->request->ErrorMessageGet();
    }
    if (RequestStatusGet() == HTTPRequestStatus::Error) {
        // The exception is built only for its text and is not thrown. Any status other than Error
        // gives an empty string.
        return TCPConnectionResetByPeer().what();
    }
    return "";
}

TCPSessionInfo* HTTPSessionInfo::TcpSessionInfoGet()
{
    // Tested before the lazy child is touched, so no TCP view is made for a device.
    if (RunsOnDevice()) {
        throw PrivateExceptions::UnsupportedConfig("no TCP session information for an HTTP session on a device");
    }
    return fImpl->tcp.Get([this] { return MakeChildObject<TCPSessionInfo>(*this); });
}

// The owner may destroy this object during the call, as HTTPServer does, so nothing may use its
// members afterwards.
void HTTPSessionInfo::Destroy() { fImpl->owner->SessionInfoDrop(*this); }

AbstractObject& HTTPSessionInfo::NodeGet() { return *this; }

// False for a server's session, which has no request owner to ask.
bool HTTPSessionInfo::RunsOnDevice() const { return fImpl->request && fImpl->request->RunsOnDevice(); }

} // namespace API
