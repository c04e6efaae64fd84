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

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/RemoteIdKind.h"
#include "communication/commands/Batch.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"
#include "rpc/Future.h"
#include "rpc/RemoteId.h"

namespace API {

// Every result object: something that can be refreshed alone (RefreshImpl) or as
// part of a batch (RefreshableResultImpl).
class AbstractRefreshableResult : public AbstractObject {
public:
    using AbstractObject::AbstractObject;
};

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

// Starts the refresh of `objects`, all of one result class, through `client`.
using RefreshFunction = std::shared_ptr<AbstractAsyncResult> (*)(const Korbalux::RPC::Client& client,
                                                                  const std::vector<AbstractRefreshableResult*>& objects);

// The batch function of every result class constructed so far, by the class's
// type. Entries are never removed. API thread only: not locked.
extern std::unordered_map<std::type_index, RefreshFunction> gRefreshFunctions;

// Sets (or overwrites) the batch function of one result class.
void RegisterRefreshFunction(std::type_index type, RefreshFunction function);

// Groups `results` by their dynamic class (input order kept within a class) and
// starts one refresh per class, classes in order of first appearance. Returns
// one pending reply per class; an empty list sends nothing and returns nothing.
// Every class is looked up before the first request; throws:
//   std::bad_typeid        for a null result;
//   API::TechnicalError    for a class without a batch function;
//   what a group's refresh throws (see RefreshableResultImpl::RefreshObjects).
// When a later group fails, the pending replies of the earlier ones are dropped
// unread and their objects keep their old data.
std::vector<std::shared_ptr<AbstractAsyncResult>> RefreshResults(
    const Korbalux::RPC::Client& client, const std::vector<AbstractRefreshableResult*>& results);

// API::TechnicalError for a batched reply of `records` records to a request that
// named `objects` objects.
[[noreturn]] void ThrowRecordCountMismatch(const std::string& request, std::size_t records, std::size_t objects);

} // namespace Detail

// The batched refresh of result class R, whose single refresh is command Cmd
// (Cmd::result_type being R's record). R derives from AbstractRefreshableResult
// and, non-publicly, from this template, and supplies (public, or private with
// this template as friend):
//
//     void AppendToBatch(Korbalux::Communication::Batch<Korbalux::Communication::Bound<Cmd>>&);
//                                 appends this object's RemoteId;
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
    // updates nothing: the server answered some other question.
    class AsyncResult final : public AbstractAsyncResult {
    public:
        AsyncResult(std::vector<AbstractRefreshableResult*> objects,
                    Korbalux::RPC::Future<std::vector<Record>> reply)
            : objects_(std::move(objects)), reply_(std::move(reply))
        {
        }

        // Throws std::future_error (no_state) on a second call; the reply's error
        // (translated by the connection's mapper, or the lost connection);
        // API::TechnicalError when the record count differs; std::bad_cast for an
        // object that is not an R. Nothing is updated when it throws before the
        // first record was handed over.
        void AcceptResults() override
        {
            const std::vector<Record> records = reply_.get();
            if (records.size() != objects_.size()) {
                Detail::ThrowRecordCountMismatch(Korbalux::Communication::GetTypeName<BatchType>(), records.size(),
                                                 objects_.size());
            }
            for (std::size_t n = 0; n < records.size(); ++n) {
                dynamic_cast<R&>(*objects_[n]).AcceptResult(records[n]);
            }
        }

    private:
        std::vector<AbstractRefreshableResult*> objects_;
        Korbalux::RPC::Future<std::vector<Record>> reply_;
    };

    // When the server announces the batched command: one request naming every
    // object, in list order, sent without waiting. Otherwise each object's
    // Refresh() in list order, each waiting for its reply, and an empty pending
    // reply. Throws std::bad_cast for an object that is not an R, and
    // API::ConfigError, before sending, when the objects' ids are not all of one
    // kind; in the fallback, the first failing Refresh stops the loop.
    static std::shared_ptr<AbstractAsyncResult> RefreshObjects(const Korbalux::RPC::Client& client,
                                                               const std::vector<AbstractRefreshableResult*>& objects)
    {
        const std::string batchName = Korbalux::Communication::GetTypeName<BatchType>();
        if (!client.hasCommandImpl(batchName)) {
            for (AbstractRefreshableResult* object : objects) {
                dynamic_cast<R&>(*object).Refresh();
            }
            return std::make_shared<Detail::AsyncNoResult>();
        }

        BatchType batch;
        batch.ids.reserve(objects.size());
        for (AbstractRefreshableResult* object : objects) {
            dynamic_cast<R&>(*object).AppendToBatch(batch);
        }
        Detail::RequireOneIdKind(batch.ids, batchName);
        auto reply = client.do_send_async<BatchType>(typename BatchType::argument_type(std::move(batch.ids)));
        return std::make_shared<AsyncResult>(objects, std::move(reply));
    }

protected:
    RefreshableResultImpl() { Detail::RegisterRefreshFunction(std::type_index(typeid(R)), &RefreshObjects); }
    ~RefreshableResultImpl() = default;
    RefreshableResultImpl(const RefreshableResultImpl&) = delete;
    RefreshableResultImpl& operator=(const RefreshableResultImpl&) = delete;
};

} // namespace API
