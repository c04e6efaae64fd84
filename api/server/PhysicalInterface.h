#pragma once

// One physical interface of a traffic server, as
// BurstmillServer.PhysicalInterfacesGet lists it: its name, type, link status
// and vendor as the server last described them, and the traffic interfaces on
// it (BurstmillInterfaceGet), where ports are made.
//
// The client-side mirror: the last description the server sent, and the traffic
// interfaces on it, which it owns.
//
// Only the server connection's interface discovery (InterfaceDiscovery.h)
// creates one and hands it newer descriptions; scripts only read it. Every
// getter answers from the kept description and sends nothing, so the link
// status is as fresh as the last discovery run.
//
// Threads: the API thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/server/LinkStatus.h"
#include "api/server/LinkType.h"
#include "api/server/PhysicalInterfaceType.h"
#include "communication/PhysicalInterfaceDescriptor.h"
#include "rpc/ClientObject.h"

namespace Korbalux::RPC {
class Client;
}

namespace API {

class BurstmillInterface;
class BurstmillServer;

class PhysicalInterface : public AbstractObject,
                          public Korbalux::RPC::ClientObject<PhysicalInterface>,
                          public proxy::Proxiable<PhysicalInterface> {
public:
    using Descriptor = Korbalux::Communication::Server::PhysicalInterfaceDescriptor;

    // `server` is the connection object (tree parent) and `client` its RPC
    // client; both outlive this object. `id` is the zero-based position in the
    // server's list. Sends nothing.
    PhysicalInterface(AbstractObject& server, Korbalux::RPC::Client& client, int id, const Descriptor& descriptor,
                      const std::string& name);
    ~PhysicalInterface() override;

    // Description attributes "Name", "Type", "NumberOfInterfaces" and "LinkStatus".
    const AttributeTable& DescriptionAttributes() const override;
    // Creates the traffic interfaces: one per interface id for a trunk (indexes
    // 1, 2, ...), one for the first id otherwise (index 0). Throws
    // ParseEnumException for an unknown type text and std::out_of_range for a
    // non-trunk description without interface ids.
    bool Initialize() override;
    // Destroys the traffic interfaces in creation order. Sends nothing itself.
    bool Finalize() override;

    // Keeps a copy of a newer description. Remote id, name, id and the traffic
    // interfaces stay as they are.
    void updateDescriptor(const Descriptor& descriptor);

    // The interface's zero-based position in the server's list; sends
    // nothing.
    int IdGet() const;
    // The name the connection gave it (trunk-N, nontrunk-N, usb-N); sends
    // nothing.
    std::string NameGet() const;
    // The interface's type as the server last listed it (Ethernet, USB, ...);
    // ParseEnumException "PhysicalInterfaceType: <text>" for an unknown text.
    // Sends nothing.
    PhysicalInterfaceType TypeGet() const;
    // Whether the link was up when the server last listed the interface;
    // ParseEnumException "LinkStatus: <text>" for an unknown text. Sends nothing.
    LinkStatus LinkStatusGet() const;
    // Exact texts only: "trunk"/"nontrunk" Ethernet, "usb" USB; otherwise
    // ParseEnumException "Invalid InterfaceType: <text>". Sends nothing.
    LinkType LinkTypeGet() const;
    // The interface's MAC address text, as the server sent it in the last
    // interface discovery; sends nothing.
    const std::string& MacAddressGet() const;
    // The name of the interface's vendor, as the server sent it in the last
    // interface discovery; sends nothing.
    const std::string& VendorNameGet() const;
    // The interface's product name, as the server sent it in the last
    // interface discovery; sends nothing.
    const std::string& ProductNameGet() const;

    // The interface's traffic interfaces in creation order (a new list, owned
    // by this object); sends nothing.
    std::vector<BurstmillInterface*> BurstmillInterfaceGet();
    // The number of the interface's traffic interfaces; sends nothing.
    unsigned BurstmillInterfaceCountGet() const;

    // The owning connection; std::bad_cast when the tree parent is none.
    BurstmillServer& GetBurstmillServer();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
