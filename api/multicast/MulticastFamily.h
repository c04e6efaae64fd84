#pragma once

// What the multicast-membership cores (MulticastProtocolCore,
// MulticastSessionCore, MulticastCounters, the schedule cores) take of a
// family: its wire commands, the traits the simulator serves them by too
// (communication/commands/IGMP.h), its layer-3 configuration, its published
// classes, and the error a bad address of the family raises. Each published
// class derives from its core, so the objects the cores make and hand out are
// of the family's own classes; where the families differ in behaviour, the
// difference is a constant of those classes (kRules).
//
// A family instantiates each core in the source of the class that derives
// from it, from the core's <Core>Impl.h (api/igmp/IGMPProtocol.cpp), and
// declares that instantiation in the class's header, so that nothing here
// names a family.

namespace API {

template <typename WireCommands, typename Layer3, typename ProtocolClass, typename SessionClass,
          typename SessionInfoClass, typename ProtocolInfoClass, typename BadAddressError>
struct MulticastFamily {
    using Wire = WireCommands;
    using Configuration = Layer3;
    using Protocol = ProtocolClass;
    // The base of the family's session classes (one per version).
    using Session = SessionClass;
    using SessionInfo = SessionInfoClass;
    using ProtocolInfo = ProtocolInfoClass;
    using Address = typename WireCommands::Address;
    using Version = typename WireCommands::Version;
    // A ConfigError built from a text (MulticastAddresses.h).
    using BadAddress = BadAddressError;
};

// How a family's protocol object goes.
struct MulticastProtocolRules {
    // The object's name in descriptions.
    const char* name;
    // The protocol's destroy command goes before its sessions and counters are
    // finalised (else after them).
    bool destroyFirst;
    // Finalize waits for the protocol's destroy command (its refusal then
    // propagates to the owner's deleter, which logs it); else it is sent
    // without waiting and its errors are swallowed.
    bool destroyAwaited;
};

} // namespace API
