/*
 * Holds the last counter snapshot of one echo session and answers the getters from it. The
 * constructor and RefreshImpl fetch a record themselves, while the batched refresh collects the
 * session's id through AppendToBatch and delivers the record later. Each of these paths ends in
 * AcceptResult, which checks a record before storing it. A record pairs a time stamp with the
 * counters, which the getters pick by the positions in EchoSnapshotFetch.h.
 */
#pragma once

// The members of EchoSessionInfoCore, for the one source of each family that
// instantiates it (`template class EchoSessionInfoCore<ItsFamily>;`), where
// the family's session and information classes are complete.

#include <tuple>

#include "api/core/ResultRecordChecks.h"
#include "api/icmp/EchoSessionInfoCore.h"
#include "api/icmp/EchoSnapshotFetch.h"
#include "rpc/Client.h"

namespace API {

namespace Detail {

// The session's counters as the server has them (EchoSnapshotFetch.h).
template <typename Family>
typename Family::Wire::Result FetchEchoCounters(const typename Family::Session& session, long long lastTimestamp)
{
    using Wire = typename Family::Wire;
    // The second command is the fallback; lastTimestamp matters only then, when it is copied into
    // the result.
    return FetchEchoSnapshot<typename Wire::GetSnapshot, typename Wire::GetCounters, typename Wire::Result>(
        session.getClient(), session.getRemoteId(), lastTimestamp, Wire::kArea);
}

} // namespace Detail

template <typename Family>
EchoSessionInfoCore<Family>::EchoSessionInfoCore(typename Family::Session& session)
    : AbstractRefreshableResult(session, Family::Info::kObjectName, session.getClient()), fSession(session)
{
    // With no earlier snapshot, the time stamp to carry over is 0. AcceptResult uses fSession,
    // which the initialiser list has already bound.
    AcceptResult(Detail::FetchEchoCounters<Family>(session, 0));
}

template <typename Family>
EchoSessionInfoCore<Family>::~EchoSessionInfoCore() = default;

template <typename Family>
bool EchoSessionInfoCore<Family>::Initialize()
{
    return AbstractObject::Initialize();
}

template <typename Family>
const AttributeTable& EchoSessionInfoCore<Family>::DescriptionAttributes() const
{
    using Info = typename Family::Info;
    // Sent counters are listed first here, although the record starts with the received ones; the
    // getters do the mapping.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().template With<Info>({
        {"TxEchoRequests", &Info::TxEchoRequestsGet},
        {"TxEchoReplies", &Info::TxEchoRepliesGet},
        {"RxEchoRequests", &Info::RxEchoRequestsGet},
        {"RxEchoReplies", &Info::RxEchoRepliesGet},
    });
    return table;
}

template <typename Family>
bool EchoSessionInfoCore<Family>::Finalize()
{
    return AbstractObject::Finalize();
}

template <typename Family>
void EchoSessionInfoCore<Family>::RefreshImpl()
{
    // Passing the stored time stamp lets a server without the snapshot command keep it: with 500
    // stored, the new record holds 500 and fresh counters.
    AcceptResult(Detail::FetchEchoCounters<Family>(fSession, RefreshTimestampGet()));
}

template <typename Family>
void EchoSessionInfoCore<Family>::AppendToBatch(BatchType& batch)
{
    batch.append(fSession.getRemoteId());
}

template <typename Family>
void EchoSessionInfoCore<Family>::AcceptResult(const Record& record)
{
    // Comes before the assignment so that a refused record leaves the previous snapshot in place.
    Checks::RefuseIf<typename Family::Wire::GetSnapshot>(fSession.getClient(), Checks::ImpossibleIn(record));
    fRecord = record;
}

template <typename Family>
long long EchoSessionInfoCore<Family>::TxEchoRequestsGet() const
{
    // Index 2 of the counters: received requests are 0, received replies 1, sent requests 2 and
    // sent replies 3.
    return std::get<Detail::kTxEchoRequests>(std::get<1>(fRecord));
}

template <typename Family>
long long EchoSessionInfoCore<Family>::TxEchoRepliesGet() const
{
    return std::get<Detail::kTxEchoReplies>(std::get<1>(fRecord));
}

template <typename Family>
long long EchoSessionInfoCore<Family>::RxEchoRequestsGet() const
{
    return std::get<Detail::kRxEchoRequests>(std::get<1>(fRecord));
}

template <typename Family>
long long EchoSessionInfoCore<Family>::RxEchoRepliesGet() const
{
    return std::get<Detail::kRxEchoReplies>(std::get<1>(fRecord));
}

template <typename Family>
long long EchoSessionInfoCore<Family>::RefreshTimestampGet() const
{
    return std::get<0>(fRecord);
}

} // namespace API
