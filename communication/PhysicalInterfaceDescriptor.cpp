/*
 * Converts a descriptor to and from its wire list by handing its one tuple to the generic rules,
 * so the tuple's element order alone fixes the layout.
 */
#include "communication/PhysicalInterfaceDescriptor.h"

#include "rpc/CompositePacking.h"

namespace Korbalux::Communication::Server {

RPC::RecursiveAttribute Pack(const PhysicalInterfaceDescriptor& descriptor) { return RPC::Pack(descriptor.m_fields); }

void Unpack(const RPC::RecursiveAttribute& in, PhysicalInterfaceDescriptor& descriptor)
{
    RPC::Unpack(in, descriptor.m_fields);
}

} // namespace Korbalux::Communication::Server
