/*
 * Holds a port's source MAC address and Ethernet encoding, of which only the address goes to the
 * server. AddressSet sends the text and then stores it; MacSet, MacGet and the "MAC" description
 * attribute all go through the address calls. The encoding is read and written locally.
 * IsValidMacAddress stands apart: AddressSet does not call it, so the server decides what is
 * accepted.
 */
#include "api/port/EthernetConfiguration.h"

#include <string>

#include "api/core/EnumNames.h"
#include "api/core/ExceptionInfo.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "common/RegexHelper.h"
#include "communication/commands/Port.h"
#include "rpc/Client.h"

namespace API {

namespace {

// Printing and parsing share this table, so a new encoding needs a row here for both.
constexpr Detail::EnumName<EthernetEncoding> kEthernetEncodingNames[] = {
    {EthernetEncoding::SNAP, "SNAP"},
    {EthernetEncoding::DIX, "DIX"},
};

// Whole-text forms only: the three alternatives are anchored at both ends.
constexpr const char* kMacAddressPattern =
    "^([0-9A-Fa-f]{1,2})[:.-]([0-9A-Fa-f]{1,2})[:.-]([0-9A-Fa-f]{1,2})[:.-]([0-9A-Fa-f]{1,2})[:.-]"
    "([0-9A-Fa-f]{1,2})[:.-]([0-9A-Fa-f]{1,2})$"
    "|^([0-9A-Fa-f]{2,2})([0-9A-Fa-f]{2,2})[:.-]([0-9A-Fa-f]{2,2})([0-9A-Fa-f]{2,2})[:.-]([0-9A-Fa-f]{2,2})"
    "([0-9A-Fa-f]{2,2})$"
    "|^([0-9A-Fa-f]{2,2})([0-9A-Fa-f]{2,2})([0-9A-Fa-f]{2,2})([0-9A-Fa-f]{2,2})([0-9A-Fa-f]{2,2})"
    "([0-9A-Fa-f]{2,2})$";

const RegexHelper& MacAddressExpression()
{
    // Compiled once, on first use; C++ makes the initialisation of a local static thread-safe.
    // REG_EXTENDED is what gives the pattern's unescaped braces, parentheses and '|' their special
    // meaning.
    static const RegexHelper expression(kMacAddressPattern, REG_EXTENDED | REG_ICASE);
    return expression;
}

} // namespace

std::string ConvertEthernetEncodingToString(EthernetEncoding encoding)
{
    return Detail::EnumToName(kEthernetEncodingNames, encoding);
}

std::ostream& operator<<(std::ostream& out, EthernetEncoding encoding)
{
    return out << ConvertEthernetEncodingToString(encoding);
}

EthernetEncoding ParseEthernetEncoding(std::string text)
{
    return Detail::EnumFromName(kEthernetEncodingNames, text, "EthernetEncoding");
}

struct EthernetConfiguration::Impl {
    BurstmillPort* port;
    std::string address;
    EthernetEncoding encoding = EthernetEncoding::DIX;
};

EthernetConfiguration::EthernetConfiguration(BurstmillPort* port)
    : Layer2Configuration(port, "EthernetConfiguration"), fImpl(new Impl{port, std::string(), EthernetEncoding::DIX})
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
EthernetConfiguration::~EthernetConfiguration() = default;

bool EthernetConfiguration::Initialize() { return Layer2Configuration::Initialize(); }

const AttributeTable& EthernetConfiguration::DescriptionAttributes() const
{
    // One table serves all instances, so the getter takes the object as a parameter and captures
    // nothing.
    static const AttributeTable table = Layer2Configuration::DescriptionAttributes().With<EthernetConfiguration>({
        {"MAC", [](const EthernetConfiguration& self) { return self.AddressGet(); }},
    });
    return table;
}

bool EthernetConfiguration::Finalize() { return Layer2Configuration::Finalize(); }

void EthernetConfiguration::AddressSet(const std::string& mac)
{
    WithRefusedValue<PrivateExceptions::BadMACAddress>(
        mac, [&] { RemoteSet<Korbalux::Communication::Port::SetMAC>(*fImpl->port, mac); });
    // Must follow the send: stored earlier, a refused address would be reported by AddressGet.
    fImpl->address = mac;
}

std::string EthernetConfiguration::AddressGet() const { return fImpl->address; }

void EthernetConfiguration::MacSet(const std::string& mac) { AddressSet(mac); }

std::string EthernetConfiguration::MacGet() const { return AddressGet(); }

EthernetEncoding EthernetConfiguration::TypeGet() const { return fImpl->encoding; }

void EthernetConfiguration::TypeSet(EthernetEncoding encoding) { fImpl->encoding = encoding; }

// "0:1-2.3:4:5", "0011.2233.4455" and "001122334455" match; "001122:334455" does not, as no form
// has two groups of six.
bool EthernetConfiguration::IsValidMacAddress(const std::string& text) { return MacAddressExpression().matches(text); }

} // namespace API
