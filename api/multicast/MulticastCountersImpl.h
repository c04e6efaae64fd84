/*
 * Mirrors a server-side counter object through a locally cached snapshot. Construction creates the
 * server object and takes the first snapshot; later ones go through AcceptResult, which checks a
 * record before it replaces the cache. The description rows and getters read only that cache,
 * through Counter and RefreshTimestampGet. Finalize drops the cache and then removes the server
 * object, so values have to be read before it.
 */
#pragma once

// The members of MulticastCounters, for the one source of each counter class
// that instantiates it (`template class MulticastCounters<Self, ...>;`), where
// Self and its owner are complete.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/ResultRecordChecks.h"
#include "api/multicast/MulticastCounters.h"
#include "rpc/Client.h"

namespace API {

// The create command is sent while the bases are initialised, so a refusal leaves the constructor
// before the try block and no destroy command follows.
template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::MulticastCounters(Owner& owner)
    : AbstractRefreshableResult(owner, Self::kObjectName, owner.getClient()),
      Korbalux::RPC::ClientObject<Self>(owner.getClient(),
                                        owner.getClient().template send<Create>(owner.getRemoteId())),
      fOwner(owner)
{
    try {
        // The first snapshot is held to what every later one is (AcceptResult).
        fRecord = std::make_unique<Record>(Checks::Possible<Snapshot>(
            this->getClient(), this->getClient().template send<Snapshot>(this->getRemoteId())));
    } catch (...) {
        // After a throwing constructor neither Finalize nor the destructor runs for this object,
        // so the server's half is removed here, before the error goes on.
        this->getClient().template send_no_return<Destroy>(this->getRemoteId());
        throw;
    }
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::~MulticastCounters() = default;

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
bool MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::Initialize()
{
    return AbstractObject::Initialize();
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
const AttributeTable& MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::DescriptionAttributes() const
{
    // The table is built on the first call and serves every object of the class: its rows take the
    // object as Self, and `this` is used only while building.
    static const AttributeTable table = [this] {
        std::vector<AttributeTable::Row<Self>> rows;
        rows.emplace_back("Refresh timestamp", [](const Self& self) { return self.RefreshTimestampGet(); });
        for (const auto& row : Self::kCounters) {
            // Copied into the getter, which outlives the loop.
            const CounterId id = row.id;
            rows.emplace_back(
                row.name, [id](const Self& self) { return static_cast<const MulticastCounters&>(self).Counter(id); });
        }
        return AbstractObject::DescriptionAttributes().template With<Self>(rows);
    }();
    return table;
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
bool MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::Finalize()
{
    // Dropped first, so even when the destroy command throws, RefreshTimestampGet gives 0 and
    // Counter throws instead of showing old numbers.
    fRecord.reset();
    SendForRemoval<Destroy>(this->getClient(), this->getRemoteId());
    return AbstractObject::Finalize();
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
void MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::RefreshImpl()
{
    AcceptResult(this->getClient().template send<Snapshot>(this->getRemoteId()));
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
long long MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::RefreshTimestampGet() const
{
    return fRecord ? fRecord->refreshTimestamp : 0;
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
void MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::AppendToBatch(BatchType& batch)
{
    batch.append(this->getRemoteId());
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
void MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::AcceptResult(const Record& record)
{
    // A negative message count cannot be true: refused as a malformed reply,
    // as the batched refresh refuses it.
    Checks::RefuseIf<Snapshot>(this->getClient(), Checks::ImpossibleIn(record));
    // The copy is finished before the cache changes hands, so a failed allocation leaves the old
    // snapshot readable.
    auto replacement = std::make_unique<Record>(record);
    fRecord = std::move(replacement);
}

template <typename Self, typename Owner, typename Create, typename Snapshot, typename Destroy>
long long MulticastCounters<Self, Owner, Create, Snapshot, Destroy>::Counter(CounterId id) const
{
    if (fRecord) {
        if (const auto found = fRecord->counters.find(id); found != fRecord->counters.end()) {
            return found->second;
        }
    }
    // Reached both without a snapshot and for an id it lacks; the cast lets an enumeration id
    // print as a number, so id 7 ends the text with "7".
    throw std::runtime_error("Key not found in stats: " + std::to_string(static_cast<long long>(id)));
}

} // namespace API
