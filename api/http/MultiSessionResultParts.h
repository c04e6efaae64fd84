#pragma once

// The results of a multi-session client or server and their sampling,
// written once: the published class (Published: HTTPMultiClient or
// HTTPMultiServer, bound to its server) derives from it over its area's
// sampling commands (Sampling: a SnapshotSamplingCommands instance,
// communication/commands/HTTPCommands.h).
//
// The sampling interval and length are kept once the server accepted or
// answered them, and asked of the server only while none is kept (a failed
// request keeps nothing). The snapshot and the history are made on the
// first call and kept; the history goes before the snapshot.
//
// Threads: the interpreter's thread only; no lock.

#include <optional>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/RemoteSetting.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPMultiResultHistory.h"
#include "api/http/HTTPMultiResultSnapshot.h"

namespace API {

template <typename Published, typename Sampling>
class MultiSessionResultParts {
public:
    // How often the server samples the flow's counters, in nanoseconds: sent
    // as set, asked of the server once while unknown.
    void SamplingIntervalDurationSet(long long intervalNs)
    {
        SendThenKeep<typename Sampling::SetInterval>(self(), fInterval, intervalNs);
    }
    long long SamplingIntervalDurationGet() const
    {
        return Detail::FetchOnce<typename Sampling::GetInterval>(fInterval, self());
    }
    // How many interval samples the server keeps: sent as set, asked of the
    // server once while unknown.
    void SamplingBufferLengthSet(long long length)
    {
        SendThenKeep<typename Sampling::SetBufferLength>(self(), fLength, length);
    }
    long long SamplingBufferLengthGet() const
    {
        return Detail::FetchOnce<typename Sampling::GetBufferLength>(fLength, self());
    }

    // The cumulative counters of the flow: made and refreshed once on the
    // first call, then the same object (refresh it to read newer counters).
    HTTPMultiResultSnapshot* ResultGet()
    {
        return fSnapshot.Get([this] { return Made(HTTPMultiResultSnapshot::Create(published())); });
    }
    // The sampled counters of the flow: made and refreshed once on the first
    // call, then the same object; when that first refresh fails, nothing is
    // kept and the next call starts again.
    HTTPMultiResultHistory* ResultHistoryGet()
    {
        return fHistory.Get([this] { return Made(HTTPMultiResultHistory::Create(published())); });
    }

private:
    const Published& self() const { return static_cast<const Published&>(*this); }
    Published& published() { return static_cast<Published&>(*this); }

    // `made` owned and initialised.
    template <typename T>
    static ChildObject<T> Made(T* made)
    {
        ChildObject<T> child(made);
        child.Get()->Initialize();
        return child;
    }

    mutable std::optional<long long> fInterval;
    mutable std::optional<long long> fLength;
    // Released last-declared first: the history, then the snapshot.
    LazyChild<HTTPMultiResultSnapshot> fSnapshot;
    LazyChild<HTTPMultiResultHistory> fHistory;
};

} // namespace API
