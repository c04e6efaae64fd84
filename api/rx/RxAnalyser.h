#pragma once

// The one implementation of the receive analysers: what the five analysers of a
// port (TriggerBasic, TriggerSizeDistribution, OutOfSequence, LatencyBasic,
// LatencyDistribution) share, written once over a traits struct per analyser.
// Each published class derives from RxAnalyser<its traits> and adds only what
// is its own; its header stays the contract. The traits name:
//
//   Analyser  the published class
//   Base      its place in the tree of classes: Trigger, or TaggedAnalyser over
//             TaggedRx or Latency for an analyser that reads a tag
//   Snapshot  its result snapshot, made with (Analyser&)
//   History   its result history, likewise; absent when it has none
//   Create, Destroy, SetFilter, Clear   its commands; without SetFilter the
//             analyser takes no filter text: FilterSet ignores it and
//             FilterGet is the analyser's own FilterPartsTextOf() (a device's
//             analysers, filtered by address, ports and duration instead)
//   kName                     its object name
//   kFilterClearsResults      an accepted filter is followed by ResultClear
//   kDescribesFilter          "Filter" is a description attribute
//   kFreshSnapshot            ResultGet makes a new snapshot on every call
//                             (replacing the earlier one) instead of keeping one
//   kClearOrder               what ResultClear does, in which order (ClearOrder)
//
// PortAnalyserTraits gives the usual flags; a port analyser's traits derive
// from it and name only where the analyser differs.
//
// The analyser lives on its owner's connection (Owner: a port, a Roamling),
// made under the owner's remote id, and is itself the Owner of its results.
//
// The members are defined in api/rx/RxAnalyserImpl.h and instantiated once,
// in the published class's source.
//
// Errors: awaited commands raise the server's error as the connection
// translates it; local state changes only once the server accepted, but for
// the results an analyser forgets before it clears them on the server.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "communication/FrameTagRecords.h"
#include "rpc/ClientObject.h"

namespace API {

class AttributeTable;

// What an analyser's ResultClear does besides clearing the server's counters,
// and in which order; the local results are the kept snapshot and history.
enum class ClearOrder {
    ServerOnly,                    // the local results stay as they are
    ServerThenHistoryThenSnapshot, // once the server cleared
    ServerThenSnapshotThenHistory, // once the server cleared
    HistoryThenSnapshotThenServer, // before: they stay cleared when the request fails
};

struct PortAnalyserTraits {
    static constexpr bool kFilterClearsResults = true;
    static constexpr bool kDescribesFilter = true;
    static constexpr bool kFreshSnapshot = false;
    static constexpr ClearOrder kClearOrder = ClearOrder::ServerThenHistoryThenSnapshot;
    // The cleared snapshot keeps the interval duration its history already
    // knows (nothing is asked for it).
    static constexpr bool kClearedSnapshotKeepsInterval = false;
    // Release order when the analyser goes: the history before the snapshot.
    static constexpr bool kReleasesHistoryFirst = false;
};

// The nine tag operations of TaggedRx for an analyser that reads a tag: each
// sends one command of the analyser's tag bundle (Tags, from
// communication/commands/TagSettingsCommands.h) on its connection, addressed by
// its id, and waits; nothing is kept. A position above kMaxTagPosition is
// refused (OutOfRange) before anything is sent, unless the analyser's traits
// say kTagPositionAsBits: then its 32 bits travel as they are (4294967295 as
// -1). A format reply of an unknown tag type is a reply that cannot be read. A
// position reply's 32 bits are read as unsigned, as a transmit tag's are.
template <typename Analyser, typename Base, typename Tags>
class TaggedAnalyser : public Base {
public:
    using Base::Base;

    void SetTagFormat(const packet::TagFormat& format) override;
    void SetTagMetrics(const packet::TagMetrics& metrics) override;
    void SetTagPosition(unsigned int position) override;
    void SetDefaultTagFormat() override;
    void SetDefaultTagMetrics() override;
    void SetDefaultTagPosition() override;
    packet::TagFormat GetTagFormat() const override;
    packet::TagMetrics GetTagMetrics() const override;
    unsigned int GetTagPosition() const override;

private:
    template <typename Cmd, typename... Args>
    typename Cmd::result_type Send(Args&&... args) const;
};

namespace Detail {

// Whether the analyser takes a filter text (Traits::SetFilter).
template <typename Traits>
concept TakesFilterText = requires
{
    typename Traits::SetFilter;
};

template <typename Traits>
struct HistoryOf {
    using type = void;
};

template <typename Traits>
requires requires { typename Traits::History; }
struct HistoryOf<Traits> {
    using type = typename Traits::History;
};

} // namespace Detail

template <typename Traits>
class RxAnalyser : public Traits::Base,
                   public Owner,
                   public Korbalux::RPC::ClientObject<typename Traits::Analyser>,
                   public proxy::Proxiable<typename Traits::Analyser> {
public:
    using AnalyserTraits = Traits;
    using Analyser = typename Traits::Analyser;
    using Snapshot = typename Traits::Snapshot;
    using History = typename Detail::HistoryOf<Traits>::type;

    // Without a Finalize before, sends nothing.
    ~RxAnalyser() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // "Filter" when the analyser describes its filter.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the result objects, sends Destroy without waiting, then finalises
    // the base (a tagged analyser drops its receive tag).
    bool Finalize() override;

    // Sends SetFilter unchanged (the server compiles it); once accepted, keeps
    // it (and clears the results when the analyser does so). A refused filter
    // keeps the previous one and clears nothing. Also sent when unchanged.
    void FilterSet(const std::string& filter) override;
    // The last accepted filter; sends nothing.
    std::string FilterGet() const override;

    // Sends Clear and waits; then, for an analyser that does, forgets what the
    // history and the snapshot hold (locally, sending nothing more). An
    // analyser that clears its local results first leaves them cleared when
    // the request fails.
    void ResultClear();

    // Made and refreshed on the first call, then kept and returned unrefreshed
    // (or made anew on every call); owned by the analyser. A failed first
    // refresh propagates and keeps nothing.
    Snapshot* ResultGet();
    // Made with its first refresh on the first call, then kept.
    History* ResultHistoryGet() requires(!std::is_void_v<typename Detail::HistoryOf<Traits>::type>);

protected:
    // Sends Create with the owner's id on the owner's connection and waits; a
    // failure propagates and nothing is created. baseArgs follow the owner's
    // node and the name to the base (a TaggedRx's tag type).
    template <typename... BaseArgs>
    explicit RxAnalyser(Owner& owner, BaseArgs&&... baseArgs);

private:
    struct Results;

    // As the owner of its results: the analyser itself, and its history (made
    // on the first call; none for an analyser without one).
    AbstractObject& NodeGet() override;
    const SampledHistory* SampledHistoryGet() override;

    Analyser& self();
    // What a cleared snapshot keeps of its interval duration.
    std::optional<long long> KeptInterval() const;

    std::string fFilter;
    // Present from construction until Finalize.
    std::unique_ptr<Results> fResults;
};

} // namespace API
