#pragma once

// The security settings RTP sessions and RTCP endpoints share (SRTP and
// SRTCP): per direction a cipher, an authentication, a key and a pad. Each
// area declares them once, naming itself and its own enumerations:
//
//     struct Security : MediaSecurityCommands<Security, RTP::EncryptionProtocol,
//                                             RTP::AuthenticationProtocol> {};
//
// and serves "RTP.SetInboundSecret", "RTP.SetOutboundPad", ... Keys and pads
// travel as one STRING of their bytes; the server keeps them and nothing else
// shows them (the simulator's journal masks them).

#include <vector>

#include "communication/commands/Command.h"

namespace Korbalux::Communication {

template <typename Area, typename Encryption, typename Authentication>
struct MediaSecurityCommands {
    using Bytes = std::vector<unsigned char>;

    using SetInboundEncryption = AreaCommand<Area, "SetInboundEncryptionProtocol", Command<void, RemoteId, Encryption>>;
    using SetOutboundEncryption =
        AreaCommand<Area, "SetOutboundEncryptionProtocol", Command<void, RemoteId, Encryption>>;
    using SetInboundAuthentication =
        AreaCommand<Area, "SetInboundAuthenticationProtocol", Command<void, RemoteId, Authentication>>;
    using SetOutboundAuthentication =
        AreaCommand<Area, "SetOutboundAuthenticationProtocol", Command<void, RemoteId, Authentication>>;
    using SetInboundSecret = AreaCommand<Area, "SetInboundSecret", Command<void, RemoteId, Bytes>>;
    using SetInboundPad = AreaCommand<Area, "SetInboundPad", Command<void, RemoteId, Bytes>>;
    using SetOutboundSecret = AreaCommand<Area, "SetOutboundSecret", Command<void, RemoteId, Bytes>>;
    using SetOutboundPad = AreaCommand<Area, "SetOutboundPad", Command<void, RemoteId, Bytes>>;

    using Commands =
        CommandList<SetInboundEncryption, SetOutboundEncryption, SetInboundAuthentication, SetOutboundAuthentication,
                    SetInboundSecret, SetInboundPad, SetOutboundSecret, SetOutboundPad>;
};

} // namespace Korbalux::Communication
