/*
 * Connects a VLAN tag object to its counterpart on the server. Construction adds the tag, then
 * picks one of two RemoteVLANTag variants, and later calls reach the server through that choice
 * alone. Reads and writes of ID, priority and drop eligible indicator pass through the optionals
 * in Impl; the TPID skips them and goes straight to the variant. Finalize releases Impl, so
 * getters, setters and descriptions are valid only before it.
 */
#include "api/port/VLANTag.h"

#include <climits>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "communication/RangedValue.h"
#include "communication/commands/VLAN.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"

namespace API {

namespace Detail {

namespace Wire = Korbalux::Communication::VLAN;

// How a tag reaches its server: by position on a stacking server, through the
// port alone on an older one. Every command goes over the port's client with
// the port's id; a tag has no server id of its own.
class RemoteVLANTag {
public:
    explicit RemoteVLANTag(BurstmillPort& port) : port(port) {}
    virtual ~RemoteVLANTag() = default;
    RemoteVLANTag(const RemoteVLANTag&) = delete;
    RemoteVLANTag& operator=(const RemoteVLANTag&) = delete;

    virtual int getProtocolId() const = 0;
    virtual void setProtocolId(int tpid) = 0;
    virtual int getId() const = 0;
    virtual void setId(int id) = 0;
    virtual int getPriority() const = 0;
    virtual void setPriority(int priority) = 0;
    virtual bool getDropEligible() const = 0;
    virtual void setDropEligible(bool enable) = 0;

protected:
    // Held by reference, not owned: the port must outlive the tag, since each server command takes
    // its client and id from it.
    BurstmillPort& port;
};

class RemoteVLANTag_WithStacking final : public RemoteVLANTag {
public:
    RemoteVLANTag_WithStacking(BurstmillPort& port, int index) : RemoteVLANTag(port), index(index) {}

    // This reply is not a plain int like the other getters' replies: get() takes the value out,
    // and a negative one throws here instead of reaching the caller.
    int getProtocolId() const override { return RemoteGet<Wire::GetProtocolIdByIndex>(port, index).get(); }
    void setProtocolId(int tpid) override { RemoteSet<Wire::SetProtocolIdByIndex>(port, index, tpid); }
    int getId() const override { return RemoteGet<Wire::GetIdByIndex>(port, index); }
    void setId(int id) override { RemoteSet<Wire::SetIdByIndex>(port, index, id); }
    int getPriority() const override { return RemoteGet<Wire::GetPriorityByIndex>(port, index); }
    void setPriority(int priority) override { RemoteSet<Wire::SetPriorityByIndex>(port, index, priority); }
    bool getDropEligible() const override { return RemoteGet<Wire::GetDropEligibleByIndex>(port, index); }
    void setDropEligible(bool enable) override { RemoteSet<Wire::SetDropEligibleByIndex>(port, index, enable); }

private:
    // Zero-based position in the port's list, fixed at creation.
    const int index;
};

class RemoteVLANTag_WithoutStacking final : public RemoteVLANTag {
public:
    explicit RemoteVLANTag_WithoutStacking(BurstmillPort& port) : RemoteVLANTag(port) {}

    // The server has no TPID: the value is the client's alone.
    int getProtocolId() const override { return protocolId; }
    // Cannot fail: no request is made, and getProtocolId returns the int exactly as given.
    void setProtocolId(int tpid) override { protocolId = tpid; }
    int getId() const override { return RemoteGet<Wire::GetId>(port); }
    void setId(int id) override { RemoteSet<Wire::SetId>(port, id); }
    int getPriority() const override { return RemoteGet<Wire::GetPriority>(port); }
    void setPriority(int priority) override { RemoteSet<Wire::SetPriority>(port, priority); }
    bool getDropEligible() const override { return RemoteGet<Wire::GetDropEligible>(port); }
    void setDropEligible(bool enable) override { RemoteSet<Wire::SetDropEligible>(port, enable); }

private:
    int protocolId = 0x8100;
};

} // namespace Detail

namespace {

// Makes the tag on the server and returns the variant that can address it. An exception from a
// command passes through, so the caller gets no object.
std::unique_ptr<Detail::RemoteVLANTag> CreateOnServer(BurstmillPort& port)
{
    const Korbalux::RPC::Client& client = port.getClient();
    client.send<Detail::Wire::AddVLANTag>(port.getRemoteId());
    // The client is asked by command name whether the server offers GetCount, so an older server
    // is never sent a command it lacks.
    if (!client.hasCommandImpl(Korbalux::Communication::GetTypeName<Detail::Wire::GetCount>())) {
        return std::make_unique<Detail::RemoteVLANTag_WithoutStacking>(port);
    }
    // The tag just added is the last one. Should this request fail, the tag
    // stays on the server: no command removes one.
    const int count = client.send<Detail::Wire::GetCount>(port.getRemoteId());
    // Relies on the add having come first, so that the count includes the new tag: with two tags
    // already on the port the count is 3 and the new index is 2.
    return std::make_unique<Detail::RemoteVLANTag_WithStacking>(port, count - 1);
}

// A cached field: filled by the first successful read or write, never emptied.
template <typename T, typename Read>
T ReadThrough(std::optional<T>& cache, Read read)
{
    // Tests whether a value is held, not what it is, so a cached 0 or false does not cause another
    // request. If read throws, the optional stays empty and the next call asks again.
    if (!cache) {
        cache = read();
    }
    return *cache;
}

// T is deduced from both the cache and the value, so the two types must match exactly: an int
// offered to the bool cache does not compile.
template <typename T, typename Write>
void WriteThrough(std::optional<T>& cache, T value, Write write)
{
    // Must come before the assignment: when it throws, the cache still holds the last value the
    // server accepted.
    write(value);
    cache = value;
}

// "0x8100": lower-case hex of the 32-bit pattern, at least four digits.
std::string TPIDText(int tpid)
{
    std::ostringstream text;
    // setw pads but never cuts: 5 gives 0x0005, 0x88a8 gives 0x88a8, and -1 gives 0xffffffff.
    text << "0x" << std::hex << std::setfill('0') << std::setw(4) << static_cast<std::uint32_t>(tpid);
    return text.str();
}

} // namespace

// The const getters can fill these optionals because constness of VLANTag does not extend through
// the unique_ptr to what it points at.
struct VLANTag::Impl {
    std::unique_ptr<Detail::RemoteVLANTag> remote;
    std::optional<int> cachedId;
    std::optional<int> cachedPriority;
    std::optional<bool> cachedDropEligible;
};

// The server commands run inside the initializer list, so a failure leaves the constructor as an
// exception and no VLANTag comes into being.
VLANTag::VLANTag(BurstmillPort& port)
    : Layer25Configuration(port, "VLANTag"), fImpl(std::make_unique<Impl>(Impl{CreateOnServer(port), {}, {}, {}}))
{
}

// Defined here because the unique_ptr can only delete Impl where Impl is a complete type.
VLANTag::~VLANTag() = default;

bool VLANTag::Initialize() { return Layer25Configuration::Initialize(); }

const AttributeTable& VLANTag::DescriptionAttributes() const
{
    // Built once and shared by all tags; the rows call the getters on the tag being described, so
    // a description may itself send requests and fill the caches.
    static const AttributeTable table = Layer25Configuration::DescriptionAttributes().With<VLANTag>({
        {"ID", [](const VLANTag& self) { return self.IDGet(); }},
        {"TPID", [](const VLANTag& self) { return TPIDText(self.ProtocolIDGet()); }},
        {"Priority", [](const VLANTag& self) { return self.PriorityGet(); }},
        {"DropEligible", [](const VLANTag& self) { return self.DropEligibleGet(); }},
    });
    return table;
}

bool VLANTag::Finalize()
{
    // Drops the variant and the cached values together. The accessors dereference fImpl without a
    // check, so none may be called from here on.
    fImpl.reset();
    return Layer25Configuration::Finalize();
}

int VLANTag::IDGet() const
{
    return ReadThrough(fImpl->cachedId, [this] { return fImpl->remote->getId(); });
}

void VLANTag::IDSet(int id)
{
    // After a successful IDSet(100) the cache holds 100, and the next IDGet returns it without a
    // request.
    WriteThrough(fImpl->cachedId, id, [this](int value) { fImpl->remote->setId(value); });
}

int VLANTag::PriorityGet() const
{
    return ReadThrough(fImpl->cachedPriority, [this] { return fImpl->remote->getPriority(); });
}

void VLANTag::PrioritySet(int priority)
{
    WriteThrough(fImpl->cachedPriority, priority, [this](int value) { fImpl->remote->setPriority(value); });
}

bool VLANTag::DropEligibleGet() const
{
    return ReadThrough(fImpl->cachedDropEligible, [this] { return fImpl->remote->getDropEligible(); });
}

void VLANTag::DropEligibleSet(bool enable)
{
    WriteThrough(fImpl->cachedDropEligible, enable, [this](bool value) { fImpl->remote->setDropEligible(value); });
}

int VLANTag::ProtocolIDGet() const { return fImpl->remote->getProtocolId(); }

void VLANTag::ProtocolIDSet(int tpid) { fImpl->remote->setProtocolId(tpid); }

} // namespace API
