#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"

namespace Korbalux::Communication::Server {

// One physical interface of a traffic server as the server lists it: the owning
// server, the interface itself, the traffic interfaces it carries (in server
// order), and its kind, link state, MAC address, vendor and product as texts.
// A plain value: copies share the ids (as RemoteId copies do) and copy the texts.
//
// The texts are kept as the server sent them; interpreting them ("trunk",
// "nontrunk", "usb"; link states compared without regard to case) is the
// reader's business.
class PhysicalInterfaceDescriptor {
public:
    const RPC::RemoteId& getServerId() const noexcept { return std::get<kServerId>(m_fields); }
    const RPC::RemoteId& getPhysicalInterfaceId() const noexcept { return std::get<kPhysicalInterfaceId>(m_fields); }
    const std::vector<RPC::RemoteId>& getInterfaceIds() const noexcept { return std::get<kInterfaceIds>(m_fields); }
    const std::string& getInterfaceType() const noexcept { return std::get<kInterfaceType>(m_fields); }
    const std::string& getLinkStatus() const noexcept { return std::get<kLinkStatus>(m_fields); }
    const std::string& getMACAddress() const noexcept { return std::get<kMACAddress>(m_fields); }
    const std::string& getVendorName() const noexcept { return std::get<kVendorName>(m_fields); }
    const std::string& getProductName() const noexcept { return std::get<kProductName>(m_fields); }

    void setServerId(const RPC::RemoteId& id) { std::get<kServerId>(m_fields) = id; }
    void setPhysicalInterfaceId(const RPC::RemoteId& id) { std::get<kPhysicalInterfaceId>(m_fields) = id; }
    void setInterfaceIds(const std::vector<RPC::RemoteId>& ids) { std::get<kInterfaceIds>(m_fields) = ids; }
    void setInterfaceType(const std::string& text) { std::get<kInterfaceType>(m_fields) = text; }
    void setLinkStatus(const std::string& text) { std::get<kLinkStatus>(m_fields) = text; }
    void setMACAddress(const std::string& text) { std::get<kMACAddress>(m_fields) = text; }
    void setVendorName(const std::string& text) { std::get<kVendorName>(m_fields) = text; }
    void setProductName(const std::string& text) { std::get<kProductName>(m_fields) = text; }

    friend bool operator==(const PhysicalInterfaceDescriptor&, const PhysicalInterfaceDescriptor&) = default;

    // Wire form: a LIST of the eight elements in the order of m_fields; the
    // interface ids as one node (an INT32 node without elements when there are
    // none).
    friend RPC::RecursiveAttribute Pack(const PhysicalInterfaceDescriptor& descriptor);
    // Fills the elements in wire order and appends the received interface ids to
    // those already held (readers start from a new descriptor). Extra children are
    // ignored. Throws std::out_of_range at the first missing child (the elements
    // before it keep their new values), std::bad_cast for a text element that is
    // not a STRING node; an id element of an unrelated kind is left as it was.
    friend void Unpack(const RPC::RecursiveAttribute& in, PhysicalInterfaceDescriptor& descriptor);

private:
    enum Field : std::size_t {
        kServerId,
        kPhysicalInterfaceId,
        kInterfaceIds,
        kInterfaceType,
        kLinkStatus,
        kMACAddress,
        kVendorName,
        kProductName,
    };

    // Held in wire order, so that packing and reading are the tuple rules.
    std::tuple<RPC::RemoteId, RPC::RemoteId, std::vector<RPC::RemoteId>, std::string, std::string, std::string,
               std::string, std::string>
        m_fields;
};

RPC::RecursiveAttribute Pack(const PhysicalInterfaceDescriptor& descriptor);
void Unpack(const RPC::RecursiveAttribute& in, PhysicalInterfaceDescriptor& descriptor);

} // namespace Korbalux::Communication::Server
