// The base classes of a port's layer stack and its Ethernet II layer 2, with
// the conversions of the Ethernet encoding. The port creates these objects;
// scripts never construct them.

%{
#include "api/port/EthernetConfiguration.h"
#include "api/port/Layer25Configuration.h"
#include "api/port/Layer2Configuration.h"
#include "api/port/Layer3Configuration.h"
%}

%checked_handle(API::Layer2Configuration)
%checked_handle(API::Layer25Configuration)
%checked_handle(API::Layer3Configuration)
%checked_handle(API::EthernetConfiguration)

namespace API {
enum class EthernetEncoding { SNAP = 0, DIX = 1 };

std::string ConvertEthernetEncodingToString(EthernetEncoding encoding);
EthernetEncoding ParseEthernetEncoding(std::string text);

class Layer2Configuration : public AbstractObject {
public:
    virtual void AddressSet(const std::string& address) = 0;
    virtual std::string AddressGet() const = 0;
    BurstmillPort* PortGet() const;
};

class Layer25Configuration : public AbstractObject {
public:
    BurstmillPort& PortGet();
};

class Layer3Configuration : public AbstractObject {
public:
    BurstmillPort& PortGet();
    static bool IsValidLayer3Address(const std::string& text);
};

class EthernetConfiguration : public Layer2Configuration {
public:
    void AddressSet(const std::string& mac);
    std::string AddressGet() const;
    void MacSet(const std::string& mac);
    std::string MacGet() const;
    EthernetEncoding TypeGet() const;
    void TypeSet(EthernetEncoding encoding);
    static bool IsValidMacAddress(const std::string& text);
};
}
