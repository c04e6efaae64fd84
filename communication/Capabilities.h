#pragma once

// Optional features a port or a Roamling reports: a numbered type, a typed value, a description
// and the server version that added the feature.
//
// Wire form: a capability is LIST[INT32 type, value, STRING description, STRING version added],
// the value an INT32 0/1 for bool, INT64 for long long, STRING for text. A vector of them is a
// LIST of records, and a CapabilityList is LIST[flags, numbers, texts]. The reader keeps the
// description and version exactly as received and the type number unchecked.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"

namespace Korbalux::Communication {

// The numbers travel on the wire and are fixed; the gaps between them are unused. A number
// received from a server is kept even when it is none of these.
enum class CapabilityType : std::int32_t {
    Unknown = 0,
    IPv4 = 1,
    IPv6 = 2,
    VlanStacking = 3,
    TxLatency = 100,
    RxLatencyBasic = 101,
    RxLatencyDistribution = 102,
    CombineL4ChecksumTxTimestamp = 103,
    RxLatencyDistributionOverTime = 104,
    TxOutOfSequence = 110,
    RxOutOfSequenceBasic = 111,
    TcpRestart = 120,
    PacketDump = 130,
    MonitorNetworkInfo = 140,
    ScenarioStop = 150,
    ScenarioLiveResultUpdates = 160,
};

// The name of a known type ("Vlan.Stacking"); any other number gives "UNKNOWN", which is not
// the name "Unknown" of type 0.
std::string CapabilityToName(CapabilityType type);

// The type whose name equals the text exactly (case-sensitive, no trimming); any other text
// gives CapabilityType::Unknown. Safe to call from any thread.
CapabilityType NameToCapability(const std::string& name);

class BaseCapability {
public:
    // Empty description and version "0.0.0"; only the wire reader starts from this.
    BaseCapability() = default;
    // Takes the description from the local table; a type outside it keeps its number and gets
    // the description of CapabilityType::Unknown.
    BaseCapability(CapabilityType type, std::string versionAdded);
    virtual ~BaseCapability() = default;

    BaseCapability(const BaseCapability&) = default;
    BaseCapability(BaseCapability&&) = default;
    BaseCapability& operator=(const BaseCapability&) = default;
    BaseCapability& operator=(BaseCapability&&) = default;

    CapabilityType type = CapabilityType::Unknown;
    std::string description;
    // Dotted server version, e.g. "2.20.0", from which the capability exists.
    std::string versionAdded = "0.0.0";
};

// Instantiated for bool, long long and std::string only; those are the three lists of a
// CapabilityList and the only value kinds the wire form knows.
template <typename T>
class Capability : public BaseCapability {
public:
    Capability() = default;
    Capability(CapabilityType type, T value, std::string versionAdded)
        : BaseCapability(type, std::move(versionAdded)), value(std::move(value))
    {
    }

    T value{};
};

// Which list a capability belongs to follows from its value kind; the order inside a list is
// the order the server (or the filling code) gave.
class CapabilityList {
public:
    CapabilityList() = default;
    CapabilityList(const std::vector<Capability<bool>>& flags, const std::vector<Capability<long long>>& numbers,
                   const std::vector<Capability<std::string>>& texts)
        : flags(flags), numbers(numbers), texts(texts)
    {
    }

    std::vector<Capability<bool>> flags;
    std::vector<Capability<long long>> numbers;
    std::vector<Capability<std::string>> texts;
};

// Records read the version added, the description, the value and the type, in that order, and
// ignore children after the fourth. Throw std::out_of_range for a missing child and
// std::bad_cast for a node of another kind; a failed element is not appended by the vector
// reader, while the elements before it stay.
RPC::RecursiveAttribute Pack(const Capability<bool>& capability);
RPC::RecursiveAttribute Pack(const Capability<long long>& capability);
RPC::RecursiveAttribute Pack(const Capability<std::string>& capability);
void Unpack(const RPC::RecursiveAttribute& in, Capability<bool>& capability);
void Unpack(const RPC::RecursiveAttribute& in, Capability<long long>& capability);
void Unpack(const RPC::RecursiveAttribute& in, Capability<std::string>& capability);

RPC::RecursiveAttribute Pack(const CapabilityList& list);
// Reads the text list, then the numbers, then the flags, into a fresh list that replaces
// `list` only when all three were read; a missing list child throws std::out_of_range before
// anything is read.
void Unpack(const RPC::RecursiveAttribute& in, CapabilityList& list);

} // namespace Korbalux::Communication
