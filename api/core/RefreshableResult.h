#pragma once

// Result objects: counters that live on a server and are fetched on demand, one
// object at a time or many at once.
//
// Refreshing hundreds of results one by one pays one round trip each. A batched
// refresh sends one request per (connection, result class) that names every
// object, and only then waits:
//
//     std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
//     for (each connection) append Detail::RefreshResults(client, itsResults);
//     for (each entry of pending, last to first) entry->AcceptResults();
//
// A result class R takes part by deriving from RefreshableResultImpl<R, Cmd>,
// where Cmd is the command whose reply is one record of R for one server object.
// Servers that do not announce Cmd's "/Batch" form get one request per object.
//
// Threads: everything here runs on the API thread; AcceptResults blocks it until
// the reply arrives from the connection's input/output thread. The result objects
// named by a pending reply must stay alive until its AcceptResults has run.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/RemoteIdKind.h"
#include "api/core/ResultRecordChecks.h"
#include "communication/commands/Batch.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"
#include "rpc/Future.h"
#include "rpc/RecordDecoding.h"
#include "rpc/RemoteId.h"

namespace API {

// What every result shares (counters, snapshots, histories, session
// information): it holds what its server last reported, and fetches it anew on
// Refresh, or with the other results of its server in Burstmill.ResultsRefresh.
//
// Refreshed alone (RefreshImpl) or as part of a batch (RefreshableResultImpl).
class AbstractRefreshableResult : public AbstractObject {
public:
    // `connection` is the owner's, which outlives the result: a batched refresh
    // sends this result's request on it.
    AbstractRefreshableResult(AbstractObject& owner, const std::string& objectName,
                              const Korbalux::RPC::Client& connection)
        : AbstractObject(owner, objectName), fConnection(&connection)
    {
    }

    const Korbalux::RPC::Client& ConnectionGet() const noexcept { return *fConnection; }

private:
    const Korbalux::RPC::Client* fConnection;
};

// A result as a pending refresh holds it: the object may be destroyed before
// the reply is handed over (by what another reply's hand-over runs, or by the
// fallback's single refreshes), and then it is skipped.
using HeldResult = proxy::Proxy<AbstractRefreshableResult>;

// The pending reply of one refresh request.
class AbstractAsyncResult {
public:
    virtual ~AbstractAsyncResult() = default;
    // Waits for the reply and hands each record to its object. Call at most once:
    // a second call throws std::future_error (no_state).
    virtual void AcceptResults() = 0;
};

namespace Detail {

// The pending reply of a group that was already refreshed object by object.
class AsyncNoResult final : public AbstractAsyncResult {
public:
    void AcceptResults() override {}
};

// Starts the refresh of `objects`, all of exactly one result class (the class
// the function was registered for), through `client`.
using RefreshFunction = std::shared_ptr<AbstractAsyncResult> (*)(
    const Korbalux::RPC::Client& client, const std::vector<AbstractRefreshableResult*>& objects);

// The batch function of every result class constructed so far, by the class's
// type. Entries are never removed. API thread only: not locked.
extern std::unordered_map<std::type_index, RefreshFunction> gRefreshFunctions;

// Sets (or overwrites) the batch function of one result class.
void RegisterRefreshFunction(std::type_index type, RefreshFunction function);

// The results of one refresh call split by connection and dynamic class, all
// grouping done before anything is sent: one group per (connection, class), in
// order of first appearance, input order kept within a group. The connection is
// the one each result holds, or `only` for every result when given.
class RefreshGroups {
public:
    explicit RefreshGroups(const Korbalux::RPC::Client* only = nullptr) : fOnly(only) {}

    // Looks the class up when it first appears; throws std::bad_typeid for a null
    // result and API::TechnicalError for a class without a batch function.
    void Add(AbstractRefreshableResult* result);

    // Orders the groups by rank(connection), stably.
    template <typename Rank>
    void SortByConnection(Rank rank)
    {
        std::stable_sort(fGroups.begin(), fGroups.end(),
                         [&rank](const Group& a, const Group& b) { return rank(a.connection) < rank(b.connection); });
        fLast = 0;
    }

    // Starts one refresh per group, in group order, and returns one pending reply
    // per group. Throws what a group's refresh throws (see
    // RefreshableResultImpl::RefreshObjects): the pending replies of the groups
    // before are then dropped unread and their objects keep their old data.
    std::vector<std::shared_ptr<AbstractAsyncResult>> Send() const;

private:
    struct Group {
        const Korbalux::RPC::Client* connection;
        std::type_index type;
        RefreshFunction refresh;
        std::vector<AbstractRefreshableResult*> objects;
    };
    Group* Find(const Korbalux::RPC::Client* connection, std::type_index type);

    const Korbalux::RPC::Client* fOnly;
    std::vector<Group> fGroups;
    // The group of the previous result: runs of one connection and class, the
    // common case, skip the search.
    std::size_t fLast = 0;
};

// Groups `results` by their dynamic class alone and sends every group through
// `client` (RefreshGroups with `only`); an empty list sends nothing and returns
// nothing.
std::vector<std::shared_ptr<AbstractAsyncResult>> RefreshResults(
    const Korbalux::RPC::Client& client, const std::vector<AbstractRefreshableResult*>& results);

// API::TechnicalError for a batched reply of `records` records to a request that
// named `objects` objects.
[[noreturn]] void ThrowRecordCountMismatch(const std::string& request, std::size_t records, std::size_t objects);

// Refuses a batched reply that holds `problem`, if any: a malformed reply
// naming the batch, through the reply's mapper.
void RefuseBatch(const Korbalux::RPC::UndecodedReply& reply, const std::optional<std::string>& problem);

// What names `object` to a script: its class, and its owner's ("StreamResultHistory
// of a Stream").
std::string NameForScript(const AbstractRefreshableResult& object);

// What record `n` of a batched reply holds that cannot be true
// (Checks::ImpossibleIn), in words naming the record and `object`, its
// result; nullopt for a sound record.
template <typename Record>
std::optional<std::string> ImpossibleRecord(std::size_t n, const Record& record,
                                            const AbstractRefreshableResult* object)
{
    std::optional<std::string> problem = Checks::ImpossibleIn(record);
    if (problem) {
        problem = "record " + std::to_string(n) + (object != nullptr ? " (" + NameForScript(*object) + ")" : "") +
                  ": " + *problem;
    }
    return problem;
}

// The pending replies of several requests, each for other objects: every
// reply is handed over whatever becomes of the others, then the first failure
// is raised, a server's "object not found" as CalledObjectDestroyed naming
// its object (`names`, one per reply).
class EachReplyAlone final : public AbstractAsyncResult {
public:
    EachReplyAlone(std::vector<std::shared_ptr<AbstractAsyncResult>> replies, std::vector<HeldResult> objects);
    void AcceptResults() override;

private:
    std::vector<std::shared_ptr<AbstractAsyncResult>> replies_;
    std::vector<HeldResult> objects_;
};

// Hands every reply of `pending` over, last to first, whatever becomes of the
// others; then raises the first failure. An interrupted wait (Ctrl-C) ends it
// at once.
void AcceptEach(const std::vector<std::shared_ptr<AbstractAsyncResult>>& pending);

} // namespace Detail

// The batched refresh of result class R, whose single refresh is command Cmd
// (Cmd::result_type being R's record). R derives from AbstractRefreshableResult
// and, non-publicly, from this template, and supplies (public, or private with
// this template as friend):
//
//     void AppendToBatch(Korbalux::Communication::Batch<Korbalux::Communication::Bound<Cmd>>&);
//                                 appends this object's RemoteId (and Cmd's
//                                 further arguments for it);
//     void AcceptResult(const typename Cmd::result_type&);
//                                 takes one record as the object's new data;
//     void RefreshImpl() override;
//                                 the single refresh, used when the server lacks
//                                 the batched command.
//
// Constructing an R registers R's batch function (Detail::RegisterRefreshFunction).
template <typename R, typename Cmd>
class RefreshableResultImpl {
public:
    using BatchType = Korbalux::Communication::Batch<Korbalux::Communication::Bound<Cmd>>;
    using Record = typename Cmd::result_type;

    // The pending reply of one batched request. Records are matched to objects by
    // position. A reply whose record count differs from the number of objects
    // updates nothing: the server answered some other question. A record that
    // cannot be true (Detail::ImpossibleRecord) is refused, naming its object,
    // once every other record was handed over.
    //
    // A reply in the encoder's own form is read twice straight from its bytes,
    // one record at a time: first to check every record and count them, then
    // into the objects. Any other reply (an error, another encoding, a malformed
    // one) is decoded whole as any reply is, so that it fails or reads the same.
    class AsyncResult final : public AbstractAsyncResult {
    public:
        AsyncResult(std::vector<HeldResult> objects, Korbalux::RPC::Future<Korbalux::RPC::UndecodedReply> reply)
            : objects_(std::move(objects)), reply_(std::move(reply))
        {
        }

        // Throws std::future_error (no_state) on a second call; the reply's error
        // (translated by the connection's mapper, or the lost connection);
        // API::TechnicalError when the record count differs. Nothing is updated
        // when it throws before the first record was handed over. An object
        // destroyed since the request left is skipped.
        void AcceptResults() override
        {
            const Korbalux::RPC::UndecodedReply reply = reply_.get();
            // Counted on the bytes first: a reply of another number of records,
            // or with a record beyond what Cmd's reply may hold, is refused
            // before any record is read.
            if (const auto records = Korbalux::RPC::BatchedReplyRecordCount(reply.payload)) {
                CheckCount(*records);
            }
            if constexpr (requires { Cmd::kReplyBound; }) {
                Detail::RefuseBatch(reply, Korbalux::RPC::BatchedReplyBoundProblem(reply.payload, Cmd::kReplyBound));
            }
            // A record that cannot be true is refused after the others are
            // handed over: the server lists some only once.
            std::optional<std::string> refused;
            const auto sound = [this, &refused](std::size_t n, const Record& record) {
                if (n >= objects_.size()) {
                    return true;
                }
                std::optional<std::string> problem = Detail::ImpossibleRecord(n, record, objects_[n].TryGet());
                if (problem && !refused) {
                    refused = std::move(problem);
                }
                return !problem;
            };
            if constexpr (Korbalux::RPC::Canonical::Readable<Record>) {
                using Korbalux::RPC::Canonical::TryReadEach;
                const auto success = Korbalux::RPC::Client::kResultSuccess;
                std::vector<bool> apply;
                const auto check = [&apply, &sound](std::size_t n, const Record& record) {
                    apply.push_back(sound(n, record));
                };
                if (const auto count = TryReadEach<Record>(reply.payload, success, check)) {
                    CheckCount(*count);
                    TryReadEach<Record>(reply.payload, success, [this, &apply](std::size_t n, const Record& record) {
                        if (apply[n]) {
                            Apply(n, record);
                        }
                    });
                    Detail::RefuseBatch(reply, refused);
                    return;
                }
            }
            const auto records = Korbalux::RPC::DecodeReply<typename BatchType::records_type>(
                reply.command, reply.payload, reply.mapper);
            CheckCount(records.size());
            for (std::size_t n = 0; n < records.size(); ++n) {
                if (sound(n, records[n])) {
                    Apply(n, records[n]);
                }
            }
            Detail::RefuseBatch(reply, refused);
        }

    private:
        void CheckCount(std::size_t records) const
        {
            if (records != objects_.size()) {
                Detail::ThrowRecordCountMismatch(Korbalux::Communication::GetTypeName<BatchType>(), records,
                                                 objects_.size());
            }
        }

        void Apply(std::size_t n, const Record& record) const
        {
            if (AbstractRefreshableResult* object = objects_[n].TryGet()) {
                Exactly(*object).AcceptResult(record);
            }
        }

        std::vector<HeldResult> objects_;
        Korbalux::RPC::Future<Korbalux::RPC::UndecodedReply> reply_;
    };

    // When the server announces the batched command: one request naming every
    // object, in list order, sent without waiting. Otherwise each object's
    // Refresh() in list order, each waiting for its reply, and an empty pending
    // reply; an object destroyed by an earlier one's refresh is skipped. Throws
    // API::ConfigError, before sending, when the objects' ids are not all of one
    // kind; in the fallback, the first failing Refresh stops the loop. Every
    // object is an R exactly (its group was chosen by its dynamic class). An
    // R whose server lists each record once (R::kListsEachRecordOnce: a
    // history) is asked for one object per request, each reply handed over
    // whatever becomes of the others (Detail::EachReplyAlone).
    static std::shared_ptr<AbstractAsyncResult> RefreshObjects(const Korbalux::RPC::Client& client,
                                                               const std::vector<AbstractRefreshableResult*>& objects)
    {
        static const std::string batchName = Korbalux::Communication::GetTypeName<BatchType>();
        std::vector<HeldResult> held(objects.begin(), objects.end());
        if (!client.hasCommandImpl(batchName)) {
            for (const HeldResult& object : held) {
                if (AbstractRefreshableResult* alive = object.TryGet()) {
                    alive->Refresh();
                }
            }
            return std::make_shared<Detail::AsyncNoResult>();
        }

        if constexpr (requires { R::kListsEachRecordOnce; }) {
            if (objects.size() > 1) {
                // One request each, all out before the first wait: a record
                // the server fails (an object another connection destroyed)
                // then fails alone, where it would end a whole batch after
                // the server listed, once for all, the records before it.
                std::vector<std::shared_ptr<AbstractAsyncResult>> replies;
                replies.reserve(objects.size());
                for (AbstractRefreshableResult* object : objects) {
                    replies.push_back(SendBatch(client, {object}));
                }
                return std::make_shared<Detail::EachReplyAlone>(std::move(replies), std::move(held));
            }
        }
        return SendBatch(client, objects);
    }

private:
    static std::shared_ptr<AbstractAsyncResult> SendBatch(const Korbalux::RPC::Client& client,
                                                          const std::vector<AbstractRefreshableResult*>& objects)
    {
        static const std::string batchName = Korbalux::Communication::GetTypeName<BatchType>();
        BatchType batch;
        batch.ids.reserve(objects.size());
        for (AbstractRefreshableResult* object : objects) {
            Exactly(*object).AppendToBatch(batch);
        }
        Detail::RequireOneIdKind(batch.ids, batchName);
        auto reply = client.do_send_async<BatchType>(std::move(batch).arguments());
        return std::make_shared<AsyncResult>(std::vector<HeldResult>(objects.begin(), objects.end()), std::move(reply));
    }

protected:
    RefreshableResultImpl() { Detail::RegisterRefreshFunction(std::type_index(typeid(R)), &RefreshObjects); }

private:
    // The batch functions only ever see objects whose dynamic class is R: the
    // cast needs no run-time check.
    static R& Exactly(AbstractRefreshableResult& object) { return static_cast<R&>(object); }

protected:
    ~RefreshableResultImpl() = default;
    RefreshableResultImpl(const RefreshableResultImpl&) = delete;
    RefreshableResultImpl& operator=(const RefreshableResultImpl&) = delete;
};

} // namespace API
