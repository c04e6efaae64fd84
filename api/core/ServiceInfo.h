#pragma once

// What describes the service behind one server connection, traffic server or
// Hubstead: its service type, series, version, machine id and service id, each
// asked once and then kept.
//
// Each connection owns one, as a child.
//
// A subclass says how each value is obtained (the traffic server asks its server,
// with fallbacks for older ones); this base asks it once and keeps it for the
// life of the object, so that the rest of the library may read the values freely.
// A value is kept only once it was obtained: a failure passes to the caller
// unchanged and the next read asks again. An empty text is a value like any
// other. Nothing ever clears a kept value.
//
// Threads: the API thread only. No lock; a getter waits for its server with no
// lock held.

#include <optional>
#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

class ServiceInfo : public AbstractObject {
public:
    // Sends nothing and looks nothing up.
    ServiceInfo(AbstractObject& parent, const std::string& objectName);
    ~ServiceInfo() override;

    // The kind of server, asked of it on the first call and kept.
    std::string TypeGet() const;
    // The server's product series, asked of it on the first call and kept.
    std::string SeriesGet() const;
    // The server's software version, asked of it on the first call and kept.
    std::string VersionGet() const;
    // The identifier of the machine the server runs on, asked of it on the
    // first call and kept.
    std::string MachineIDGet() const;
    // The identifier of the server's service, asked of it on the first call
    // and kept.
    std::string ServiceIDGet() const;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes "Type", "Series", "Version", "MachineID" and
    // "ServiceID", bound to the getters above (a value is asked when it is printed).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing; the kept values stay.
    bool Finalize() override;

protected:
    virtual std::string TypeGetImpl() const = 0;
    virtual std::string SeriesGetImpl() const = 0;
    virtual std::string VersionGetImpl() const = 0;
    virtual std::string MachineIDGetImpl() const = 0;
    virtual std::string ServiceIDGetImpl() const = 0;

    // The first IPv4 address of `host` in dotted-decimal form, or `host` itself
    // when the system resolver finds no IPv4 address for it. Blocks for as long as
    // the resolver takes; never throws for a failed lookup.
    static std::string ResolveHostname(const std::string& host);

private:
    mutable std::optional<std::string> typeCache_;
    mutable std::optional<std::string> seriesCache_;
    mutable std::optional<std::string> versionCache_;
    mutable std::optional<std::string> machineIdCache_;
    mutable std::optional<std::string> serviceIdCache_;
};

} // namespace API
