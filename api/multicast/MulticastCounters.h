#pragma once

// The one counter object of the multicast-membership families: a server-side
// counter object made for its owner (a member session or a protocol object),
// whose cumulative snapshot (the server's time stamp and the counters by id)
// is cached here. The getters read the cache and send nothing; the cache is
// replaced whole by every snapshot taken in, on Refresh (also the one
// DescriptionGet runs) and in bulk by the batched refresh
// ("<area>.<SessionInfo|ProtocolInfo>.GetCumulativeSnapshot/Batch").
//
// Self is the published class: it names the object (kObjectName), lists its
// counters ({attribute name, id} rows in kCounters, whose order the
// description keeps) and publishes one getter per counter over Counter(id).
// Create, Snapshot and Destroy are its three wire commands.
//
// Errors: a counter the last snapshot lacks makes its getter throw
// std::runtime_error "Key not found in stats: <id>". A refused creation
// leaves nothing; a failed first snapshot (one holding a negative count among
// them) destroys the new server-side object again before its error propagates.
//
// Threads: the interpreter's thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RefreshableResult.h"
#include "rpc/ClientObject.h"

namespace API {

template <typename Id>
struct MulticastCounterRow {
    const char* name;
    Id id;
};

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
class MulticastCounters : public AbstractRefreshableResult,
                          private RefreshableResultImpl<Self, Snapshot>,
                          public Korbalux::RPC::ClientObject<Self> {
    friend class RefreshableResultImpl<Self, Snapshot>;

public:
    using Record = typename Snapshot::result_type;
    using CounterId = typename decltype(Record::counters)::key_type;

    // Sends the creation command with the owner's id, then takes the first
    // snapshot; see above for their failures.
    explicit MulticastCounters(Owner& owner);
    ~MulticastCounters() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Refresh timestamp" and one per counter, named
    // as in Self::kCounters.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the cache, then sends the destroy command and waits; its refusal
    // propagates (the owner's deleter logs it).
    bool Finalize() override;
    // Replaces the cache once a reply was decoded completely; any failure
    // keeps the old one.
    void RefreshImpl() override;

    // The server's time of the last snapshot, ns since its epoch.
    long long RefreshTimestampGet() const;

    using typename RefreshableResultImpl<Self, Snapshot>::BatchType;
    void AppendToBatch(BatchType& batch);
    // A record holding a negative count is refused (TechnicalError, a
    // malformed reply) and keeps the old cache.
    void AcceptResult(const Record& record);

protected:
    // The counter's value in the last snapshot; std::runtime_error
    // "Key not found in stats: <id in decimal>" when it lacks it.
    long long Counter(CounterId id) const;
    Owner& OwnerGet() const { return fOwner; }

private:
    Owner& fOwner;
    std::unique_ptr<Record> fRecord;
};

namespace Detail {

// Before an owner destroys its counter object `info` at a script's request:
// PrivateExceptions::InvalidArgumentException (ConfigError to scripts) when
// the owner (named `owner`) holds none ("<owner> holds no <info>") or `info`
// is another one ("<owner>: <info> not registered."), the held one staying.
template <typename Info>
void RequireHeldInfo(const ChildObject<Info>& held, const Info& info, const std::string& owner)
{
    if (!held) {
        throw PrivateExceptions::InvalidArgumentException(owner + " holds no " + Info::kObjectName);
    }
    if (held.TryGet() != &info) {
        throw PrivateExceptions::InvalidArgumentException(owner + ": " + Info::kObjectName + " not registered.");
    }
}

} // namespace Detail

} // namespace API
