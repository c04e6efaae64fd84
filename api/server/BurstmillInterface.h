#pragma once

// A traffic interface of a traffic server, where a script creates its test
// ports (PortCreate), as BurstmillServer.InterfaceGetByName and
// PhysicalInterface.BurstmillInterfaceGet return it. A physical interface
// carries one, a trunk one per switch port.
//
// It owns the ports created on it and destroys them, in creation order, when it
// is finalised.
//
// Its name is the physical interface's name, followed by "-<index>" on a trunk
// ("nontrunk-1", "trunk-1-2"); scripts and the server connection look it up by
// that name.
//
// Threads: the API thread only. SwitchIdGet and SpeedGet block until the server
// answers.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API {

class BurstmillPort;
class PacketDump;
class PhysicalInterface;

class BurstmillInterface : public AbstractObject,
                           public Korbalux::RPC::ClientObject<BurstmillInterface>,
                           public proxy::Proxiable<BurstmillInterface> {
public:
    // Index 0 for the single interface of a non-trunk or USB physical interface,
    // 1, 2, ... for a trunk's switch ports. Sends nothing.
    BurstmillInterface(PhysicalInterface& physicalInterface, const Korbalux::RPC::RemoteId& id, int index);
    ~BurstmillInterface() override;

    bool Initialize() override;
    // Description attributes: "Name".
    const AttributeTable& DescriptionAttributes() const override;
    // Destroys the ports, then the packet dumps, each in creation order (each
    // sends its destroy command).
    bool Finalize() override;

    // The traffic interface's name: its physical interface's, then "-" and
    // the index on a trunk ("trunk-1-2"); PortCreate takes it. Sends nothing.
    const std::string& NameGet() const;
    // The interface's index on its physical interface: 1, 2, ... for a
    // trunk's switch ports, 0 otherwise. Sends nothing.
    int PortIdGet() const;
    // The number of ports created on this interface; sends nothing.
    unsigned PortCountGet() const;
    // The physical interface this traffic interface belongs to; sends nothing.
    PhysicalInterface& GetPhysicalInterface();

    // Creates a port on this interface ("Port.Create"). A refused creation
    // throws the translated server error and adds nothing.
    BurstmillPort* PortCreate();
    // In creation order; owned by this interface.
    std::vector<BurstmillPort*> PortGet();
    // Destroys the port if this interface holds it; any other port (or null) is
    // ignored. Never fails because the server refused the destroy: the
    // library's log reports it (a BurstmillWarning in Python). The wait for
    // the server's answer ends after the connection's time limit; the removal
    // then goes on without waiting and warns that it may have left the port
    // ("BurstmillPort: its removal may have left 1 object (with what it holds)
    // on 192.0.2.7:9002: the server did not answer its removal").
    void PortDestroy(BurstmillPort* port);

    // Creates a packet dump of this interface's traffic; see PacketDump.
    PacketDump* PacketDumpCreate();
    // As PortDestroy, for packet dumps: a running download is stopped first.
    void PacketDumpDestroy(PacketDump* dump);

    // Asked at every call. A server that does not list "Interface.GetSwitchId"
    // gives 1 without a request; the reply is read as a 32-bit signed value.
    long long SwitchIdGet() const;
    // Bits per second, asked at every call. A server that does not list
    // "Interface.GetSpeed" gives 1000000000 without a request.
    long long SpeedGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
