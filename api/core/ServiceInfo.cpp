#include "api/core/ServiceInfo.h"

#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/IPv4Address.h"

namespace API {

namespace {

// A host entry with more aliases and addresses than this is no host we talk to.
constexpr std::size_t kMaxLookupBufferBytes = 1024 * 1024;

// The cache is written only once the subclass answered, so a failure leaves it
// empty and the next call asks again.
std::string Cached(std::optional<std::string>& cache, const ServiceInfo& info, std::string (ServiceInfo::*ask)() const)
{
    if (!cache) {
        cache = (info.*ask)();
    }
    return *cache;
}

} // namespace

ServiceInfo::ServiceInfo(AbstractObject& parent, const std::string& objectName) : AbstractObject(parent, objectName) {}

ServiceInfo::~ServiceInfo() = default;

std::string ServiceInfo::TypeGet() const { return Cached(typeCache_, *this, &ServiceInfo::TypeGetImpl); }

std::string ServiceInfo::SeriesGet() const { return Cached(seriesCache_, *this, &ServiceInfo::SeriesGetImpl); }

std::string ServiceInfo::VersionGet() const { return Cached(versionCache_, *this, &ServiceInfo::VersionGetImpl); }

std::string ServiceInfo::MachineIDGet() const { return Cached(machineIdCache_, *this, &ServiceInfo::MachineIDGetImpl); }

std::string ServiceInfo::ServiceIDGet() const { return Cached(serviceIdCache_, *this, &ServiceInfo::ServiceIDGetImpl); }

bool ServiceInfo::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& ServiceInfo::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<ServiceInfo>({
        {"Type", &ServiceInfo::TypeGet},
        {"Series", &ServiceInfo::SeriesGet},
        {"Version", &ServiceInfo::VersionGet},
        {"MachineID", &ServiceInfo::MachineIDGet},
        {"ServiceID", &ServiceInfo::ServiceIDGet},
    });
    return table;
}

bool ServiceInfo::Finalize() { return AbstractObject::Finalize(); }

std::string ServiceInfo::ResolveHostname(const std::string& host)
{
    // The reentrant form of the classic IPv4 lookup: the same first address as
    // the system's host table gives, without its shared static result.
    hostent entry{};
    hostent* found = nullptr;
    int lookupError = 0;
    std::vector<char> buffer(1024);
    while (::gethostbyname_r(host.c_str(), &entry, buffer.data(), buffer.size(), &found, &lookupError) == ERANGE &&
           buffer.size() < kMaxLookupBufferBytes) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4 || found->h_addr_list == nullptr ||
        found->h_addr_list[0] == nullptr) {
        return host;
    }
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), found->h_addr_list[0], bytes.size());
    return Korbalux::IPv4Address(bytes).toString();
}

} // namespace API
