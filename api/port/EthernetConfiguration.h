#pragma once

// The Ethernet II layer 2 of a port, as BurstmillPort.Layer2EthIISet makes it:
// the port's source MAC address (MacSet sends it to the server) and the
// Ethernet encoding (TypeSet).
//
// The encoding choice stays on the client. It has no server-side object of its
// own: "Port.SetMAC" acts on the port.
//
// Created by BurstmillPort::Layer2EthIISet and owned by the port.
// Threads: the API thread only.

#include <memory>
#include <ostream>
#include <string>

#include "api/core/Proxy.h"
#include "api/port/Layer2Configuration.h"

namespace API {

class BurstmillPort;

// The layer-2 encoding; kept on the client only.
enum class EthernetEncoding : int {
    SNAP = 0,
    DIX = 1,
};

// "SNAP", "DIX"; InvalidEnumException<EthernetEncoding> for any other value.
std::string ConvertEthernetEncodingToString(EthernetEncoding encoding);
std::ostream& operator<<(std::ostream& out, EthernetEncoding encoding);

// Any letter case of those names; PrivateExceptions::ParseEnumException
// "EthernetEncoding: <text>" (the text as given) otherwise.
EthernetEncoding ParseEthernetEncoding(std::string text);

class EthernetConfiguration : public Layer2Configuration, public proxy::Proxiable<EthernetConfiguration> {
public:
    // Sends nothing. `port` owns this object and outlives it.
    explicit EthernetConfiguration(BurstmillPort* port);
    ~EthernetConfiguration() override;

    bool Initialize() override;
    // Description attributes: "MAC".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing: the port's own destroy follows.
    bool Finalize() override;

    // Sends "Port.SetMAC" with the text exactly as given and waits; the server
    // parses it. The text is kept only once the server accepted it; a refusal
    // (the translated server error) keeps the previous one.
    void AddressSet(const std::string& mac) override;
    // The text last accepted, as the caller wrote it (not the server's form);
    // empty before the first. Sends nothing.
    std::string AddressGet() const override;
    // The port's MAC address, the same call as AddressSet (the text sent as
    // given, kept once accepted) and AddressGet; the getter sends nothing.
    void MacSet(const std::string& mac);
    std::string MacGet() const;

    // The frames' Ethernet encoding (DIX until set), kept here only; any value
    // of the underlying type is stored. Sends nothing.
    EthernetEncoding TypeGet() const;
    void TypeSet(EthernetEncoding encoding);

    // Six groups of one or two hex digits, three groups of four, or twelve
    // digits, separated by ':', '.' or '-' (mixed allowed); the whole text must
    // match. Sends nothing. Safe from any thread.
    static bool IsValidMacAddress(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
