#pragma once

// What the echo cores (EchoProtocolCore, EchoSessionCore, EchoSessionInfoCore)
// take of a family: its wire commands, the traits the simulator serves them
// by too (communication/commands/EchoCommands.h), its layer-3 configuration,
// and its published classes. Each published class derives from its core, so
// the objects the cores make and hand out are of the family's own classes; the
// small differences in behaviour and wording between the families are
// constants of those classes. A family names itself in its own header
// (ICMPEchoFamily.h) and instantiates each core in the source of the class
// that derives from it, from the core's <Core>Impl.h.

namespace API {

template <typename WireCommands, typename Layer3, typename ProtocolClass, typename SessionClass, typename InfoClass>
struct EchoFamily {
    using Wire = WireCommands;
    using Configuration = Layer3;
    using Protocol = ProtocolClass;
    using Session = SessionClass;
    using Info = InfoClass;
};

} // namespace API
