/*
 * Turns calls on a receive analyser into remote commands, sent with the analyser's own remote id,
 * and keeps on the client the filter text and the result objects. Construction creates the server
 * object; Finalize drops the results, then has the server object destroyed. ResultGet,
 * ResultHistoryGet and ResultClear dereference fResults unchecked, so they may not be called after
 * Finalize. The traits choose at compile time how the filter is handled, in which order results
 * are cleared and whether a snapshot is reused.
 */
#pragma once

// The members of RxAnalyser and TaggedAnalyser (api/rx/RxAnalyser.h), for the
// source of a published analyser, which instantiates them once for its traits.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "api/core/AttributeTable.h"
#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/frame/FrameTag.h"
#include "api/rx/RxAnalyser.h"
#include "rpc/Client.h"

namespace API {

template <typename Analyser, typename Base, typename Tags>
template <typename Cmd, typename... Args>
typename Cmd::result_type TaggedAnalyser<Analyser, Base, Tags>::Send(Args&&... args) const
{
    // The cast holds only because Analyser derives from this class; the connection and the remote
    // id come from there.
    const auto& analyser = static_cast<const Analyser&>(*this);
    return analyser.getClient().template send<Cmd>(analyser.getRemoteId(), std::forward<Args>(args)...);
}

template <typename Analyser, typename Base, typename Tags>
void TaggedAnalyser<Analyser, Base, Tags>::SetTagFormat(const packet::TagFormat& format)
{
    Send<typename Tags::SetTagFormat>(format);
}

template <typename Analyser, typename Base, typename Tags>
void TaggedAnalyser<Analyser, Base, Tags>::SetTagMetrics(const packet::TagMetrics& metrics)
{
    Send<typename Tags::SetTagMetrics>(metrics);
}

template <typename Analyser, typename Base, typename Tags>
void TaggedAnalyser<Analyser, Base, Tags>::SetTagPosition(unsigned int position)
{
    // The nested requires also covers traits that lack kTagPositionAsBits: they take the else
    // branch instead of failing to compile. With the flag true the bits go out unchecked, so
    // 4294967295 is sent as -1, the inverse of the cast in GetTagPosition.
    if constexpr (requires { requires Analyser::AnalyserTraits::kTagPositionAsBits; }) {
        Send<typename Tags::SetTagPosition>(static_cast<std::int32_t>(position));
    } else {
        Send<typename Tags::SetTagPosition>(TagPositionToWire(position));
    }
}

template <typename Analyser, typename Base, typename Tags>
void TaggedAnalyser<Analyser, Base, Tags>::SetDefaultTagFormat()
{
    Send<typename Tags::SetDefaultTagFormat>();
}

template <typename Analyser, typename Base, typename Tags>
void TaggedAnalyser<Analyser, Base, Tags>::SetDefaultTagMetrics()
{
    Send<typename Tags::SetDefaultTagMetrics>();
}

template <typename Analyser, typename Base, typename Tags>
void TaggedAnalyser<Analyser, Base, Tags>::SetDefaultTagPosition()
{
    Send<typename Tags::SetDefaultTagPosition>();
}

template <typename Analyser, typename Base, typename Tags>
packet::TagFormat TaggedAnalyser<Analyser, Base, Tags>::GetTagFormat() const
{
    return Send<typename Tags::GetTagFormat>().format;
}

template <typename Analyser, typename Base, typename Tags>
packet::TagMetrics TaggedAnalyser<Analyser, Base, Tags>::GetTagMetrics() const
{
    return Send<typename Tags::GetTagMetrics>();
}

template <typename Analyser, typename Base, typename Tags>
unsigned int TaggedAnalyser<Analyser, Base, Tags>::GetTagPosition() const
{
    // The server's int32 as it came, read as unsigned: nothing is refused
    // here, so a -1 reads as 4294967295.
    return static_cast<std::uint32_t>(Send<typename Tags::GetTagPosition>());
}

namespace Detail {

// An analyser's result objects; members go in reverse order. Here the snapshot
// goes first, as it may ask the history.
template <typename History, typename Snapshot>
struct SnapshotGoesFirst {
    LazyChild<History> history;
    ChildObject<Snapshot> snapshot;
};

// The history goes first (a snapshot that never asks it).
template <typename History, typename Snapshot>
struct HistoryGoesFirst {
    ChildObject<Snapshot> snapshot;
    LazyChild<History> history;
};

} // namespace Detail

// Members are destroyed in reverse order of declaration, and that order cannot depend on a
// constant within one struct, so the traits pick one of two bases. With kReleasesHistoryFirst
// true, the history is declared last and destroyed first.
template <typename Traits>
struct RxAnalyser<Traits>::Results
    : std::conditional_t<Traits::kReleasesHistoryFirst, Detail::HistoryGoesFirst<History, Snapshot>,
                         Detail::SnapshotGoesFirst<History, Snapshot>> {
};

// The reply to Create, sent with the owner's remote id, gives this object its own id, so the
// server object exists before any other command can be sent. If Create throws, no analyser comes
// into being and no Destroy is sent.
template <typename Traits>
template <typename... BaseArgs>
RxAnalyser<Traits>::RxAnalyser(Owner& owner, BaseArgs&&... baseArgs)
    : Traits::Base(owner.NodeGet(), Traits::kName, std::forward<BaseArgs>(baseArgs)...),
      Korbalux::RPC::ClientObject<Analyser>(
          owner.getClient(), owner.getClient().template send<typename Traits::Create>(owner.getRemoteId())),
      fResults(std::make_unique<Results>())
{
}

// Defaulted here because deleting fResults needs Results to be complete. Destroy is sent by
// Finalize, not from here.
template <typename Traits>
RxAnalyser<Traits>::~RxAnalyser() = default;

template <typename Traits>
typename RxAnalyser<Traits>::Analyser& RxAnalyser<Traits>::self()
{
    return static_cast<Analyser&>(*this);
}

template <typename Traits>
bool RxAnalyser<Traits>::Initialize()
{
    return Traits::Base::Initialize();
}

template <typename Traits>
const AttributeTable& RxAnalyser<Traits>::DescriptionAttributes() const
{
    if constexpr (Traits::kDescribesFilter) {
        // Built on the first call and shared by all analysers of these traits: the base's table
        // plus one entry that reads FilterGet.
        static const AttributeTable table = Traits::Base::DescriptionAttributes().template With<Analyser>({
            {"Filter", &RxAnalyser::FilterGet},
        });
        return table;
    } else {
        return Traits::Base::DescriptionAttributes();
    }
}

template <typename Traits>
bool RxAnalyser<Traits>::Finalize()
{
    // The results go first, while the server object and its id can still serve them. Destroy is
    // not awaited, so Finalize does not report a refusal by the server.
    fResults.reset();
    this->getClient().template send_no_return<typename Traits::Destroy>(this->getRemoteId());
    return Traits::Base::Finalize();
}

template <typename Traits>
void RxAnalyser<Traits>::FilterSet(const std::string& filter)
{
    if constexpr (Detail::TakesFilterText<Traits>) {
        // A refusal throws out of send, so fFilter changes only after the server has accepted the
        // text.
        this->getClient().template send<typename Traits::SetFilter>(this->getRemoteId(), filter);
        fFilter = filter;
        if constexpr (Traits::kFilterClearsResults) {
            // If this clear fails, its error propagates with the new filter already kept, in step
            // with the server.
            ResultClear();
        }
    }
}

template <typename Traits>
std::string RxAnalyser<Traits>::FilterGet() const
{
    if constexpr (Detail::TakesFilterText<Traits>) {
        return fFilter;
    } else {
        // An analyser that takes no filter text must offer FilterPartsTextOf; for the others this
        // branch is discarded and the method is not needed.
        return static_cast<const Analyser&>(*this).FilterPartsTextOf();
    }
}

template <typename Traits>
void RxAnalyser<Traits>::ResultClear()
{
    // The order decides what a failed Clear leaves behind, since send throws: with the server
    // first, the local results stay as they were; with the server last, they are already cleared.
    constexpr ClearOrder order = Traits::kClearOrder;
    const auto clearServer = [this] { this->getClient().template send<typename Traits::Clear>(this->getRemoteId()); };
    const auto clearHistory = [&] {
        if constexpr (!std::is_void_v<History>) {
            // TryGet rather than ResultHistoryGet, so that clearing does not make a history nobody
            // has asked for; the snapshot is treated alike.
            if (History* history = fResults->history.TryGet()) {
                history->Clear();
            }
        }
    };
    const auto clearSnapshot = [this] {
        if (Snapshot* snapshot = fResults->snapshot.TryGet()) {
            // In two of the three orders the history has been cleared by now, so KeptInterval
            // passes on what the history still reports after its Clear.
            snapshot->Clear(KeptInterval());
        }
    };
    if constexpr (order == ClearOrder::HistoryThenSnapshotThenServer) {
        clearHistory();
        clearSnapshot();
        clearServer();
    } else {
        clearServer();
        if constexpr (order == ClearOrder::ServerThenHistoryThenSnapshot) {
            clearHistory();
            clearSnapshot();
        } else if constexpr (order == ClearOrder::ServerThenSnapshotThenHistory) {
            clearSnapshot();
            clearHistory();
        }
    }
}

template <typename Traits>
std::optional<long long> RxAnalyser<Traits>::KeptInterval() const
{
    // The result is empty when the trait is off or no history has been made yet. Traits that
    // switch it on need a History type, or this branch does not compile.
    if constexpr (Traits::kClearedSnapshotKeepsInterval) {
        if (const History* history = fResults->history.TryGet()) {
            return history->SamplingIntervalDurationKnown();
        }
    }
    return std::nullopt;
}

template <typename Traits>
typename RxAnalyser<Traits>::Snapshot* RxAnalyser<Traits>::ResultGet()
{
    // Without kFreshSnapshot, later calls return the first snapshot as it is; with it, each call
    // makes a new one.
    if constexpr (!Traits::kFreshSnapshot) {
        if (Snapshot* kept = fResults->snapshot.TryGet()) {
            return kept;
        }
    }
    // Made in full before the old one is replaced, so a failure here keeps the previous snapshot.
    ChildObject<Snapshot> made = MakeChildObject<Snapshot>(self());
    Snapshot* snapshot = made.Get();
    // The assignment releases the former snapshot, which ends the pointers handed out for it. The
    // new pointer is taken before the move, which empties the local handle.
    fResults->snapshot = std::move(made);
    return snapshot;
}

// The constraint is spelled out as declared, rather than in terms of History:
// clang 14 matches this out-of-line definition to its declaration only so.
template <typename Traits>
typename RxAnalyser<Traits>::History* RxAnalyser<Traits>::ResultHistoryGet() requires(
    !std::is_void_v<typename Detail::HistoryOf<Traits>::type>)
{
    // clang 14 instantiates this for an analyser without a history too, when the
    // class is explicitly instantiated, constraint or not.
    if constexpr (std::is_void_v<History>) {
        return nullptr;
    } else {
        // The callback runs only while no history is held; kFreshSnapshot has no effect here, so
        // the same history is returned from then on.
        return fResults->history.Get([this] { return MakeChildObject<History>(self()); });
    }
}

template <typename Traits>
AbstractObject& RxAnalyser<Traits>::NodeGet()
{
    return *this;
}

// Null means that the analyser has no history type. Otherwise the call makes the history if there
// is none yet, unlike the TryGet in KeptInterval.
template <typename Traits>
const SampledHistory* RxAnalyser<Traits>::SampledHistoryGet()
{
    if constexpr (std::is_void_v<History>) {
        return nullptr;
    } else {
        return ResultHistoryGet();
    }
}

} // namespace API
