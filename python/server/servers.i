// The root object and the traffic-server connections with what they own:
// service information, physical and traffic interfaces and users. The port's
// handle is declared here, where the first operations return ports; the port
// class itself is in ports.i.

%{
#include "api/server/Burstmill.h"
#include "api/server/BurstmillInterface.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "api/server/BurstmillServerServiceInfo.h"
#include "api/server/PhysicalInterface.h"
#include "api/server/User.h"
#include "api/capture/PacketDump.h"
%}

%checked_handle(API::Burstmill)
%checked_handle(API::BurstmillServer)
%checked_handle(API::BurstmillServerServiceInfo)
%checked_handle(API::PhysicalInterface)
%checked_handle(API::BurstmillInterface)
%checked_handle(API::BurstmillPort)
%checked_handle(API::User)
%checked_handle(API::PacketDump)

namespace API {
class Burstmill;
class BurstmillServer;
class BurstmillInterface;
class BurstmillPort;
class PhysicalInterface;
class PacketDump;

class Burstmill : public AbstractObject {
public:
    static Burstmill& InstanceGet();
    static void DestroyInstance();
    std::string APIVersionGet() const;
    BurstmillServer* ServerAdd(const std::string& host, int port = 9002, long long timeout = 10000000000LL);
    void ServerRemove(BurstmillServer& server);
    void ServerRemoveAll();
    std::vector<BurstmillServer*> ServerGet();
    int ServerCount() const;
    void PortsStart(const std::vector<BurstmillPort*>& ports);
    void PortsStop(const std::vector<BurstmillPort*>& ports);
    void PortsStartAll();
    void PortsStopAll();
};

class BurstmillServerServiceInfo : public ServiceInfo {
public:
    std::string ConnectionHostGet() const;
    std::string ConnectionIPAddressGet() const;
    int ConnectionPortNumberGet() const;
    std::vector<std::string> ManagementIPAddressGet() const;
};

class User : public AbstractObject {
public:
    const std::string& NameGet() const;
    BurstmillInterface* InterfaceGet() const;
};

// The host a script gave reaches it through ServiceInfoGet().ConnectionHostGet().
class BurstmillServer : public AbstractObject {
public:
    BurstmillServerServiceInfo* ServiceInfoGet();
    long long TimestampGet() const;
    void PortsStart(const std::vector<BurstmillPort*>& ports);
    void PortsStop(const std::vector<BurstmillPort*>& ports);
    void PortsStartAll();
    void PortsStopAll();
    std::vector<BurstmillPort*> PortGet();
    void ResultsRefreshAll();
    void Update();
    std::vector<PhysicalInterface*> PhysicalInterfacesGet();
    std::vector<PhysicalInterface*> PhysicalInterfacesGetByType(PhysicalInterfaceType type);
    std::vector<std::string> InterfaceNamesGet();
    BurstmillInterface* InterfaceGetByName(const std::string& name);
    std::vector<User*> UsersGet();
    BurstmillPort* PortCreate(BurstmillInterface& interface);
    BurstmillPort* PortCreate(const std::string& interfaceName);
    BurstmillPort* PortCreate(PhysicalInterface& physicalInterface, int index);
    void PortDestroy(BurstmillPort& port);
    PacketDump* PacketDumpCreate(BurstmillInterface& interface);
    PacketDump* PacketDumpCreate(const std::string& interfaceName);
    void PacketDumpDestroy(PacketDump& dump);
};

class PhysicalInterface : public AbstractObject {
public:
    int IdGet() const;
    std::string NameGet() const;
    PhysicalInterfaceType TypeGet() const;
    LinkStatus LinkStatusGet() const;
    LinkType LinkTypeGet() const;
    const std::string& MacAddressGet() const;
    const std::string& VendorNameGet() const;
    const std::string& ProductNameGet() const;
    std::vector<BurstmillInterface*> BurstmillInterfaceGet();
    unsigned BurstmillInterfaceCountGet() const;
    BurstmillServer& GetBurstmillServer();
};

class BurstmillInterface : public AbstractObject {
public:
    const std::string& NameGet() const;
    int PortIdGet() const;
    unsigned PortCountGet() const;
    PhysicalInterface& GetPhysicalInterface();
    BurstmillPort* PortCreate();
    std::vector<BurstmillPort*> PortGet();
    void PortDestroy(BurstmillPort* port);
    PacketDump* PacketDumpCreate();
    void PacketDumpDestroy(PacketDump* dump);
    long long SwitchIdGet() const;
    long long SpeedGet() const;
};

}

// Nanoseconds; the timeout ServerAdd uses when none is given.
%constant long long Burstmill_DefaultTimeout = API::Burstmill_DefaultTimeout;

%inline %{
// The root object; the usual first line of a script.
API::Burstmill& BM() { return API::Burstmill::InstanceGet(); }
%}
