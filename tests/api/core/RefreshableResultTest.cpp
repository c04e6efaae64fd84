/*
 * Tests Detail::RefreshResults against a real RPC server on a loopback port. ProbeResult,
 * instantiated with two commands, supplies two result classes, and Connection holds the server,
 * the client connection and the results under test. A test picks the commands its server knows,
 * adds results and calls RefreshResults, which sends the requests and returns pending entries.
 * With batched commands the records reach the objects when AcceptResults is called on those
 * entries; with only the single command they arrive during the call itself. Values are derived
 * from ids, so the final state of the objects shows whether each got its own record.
 */
#include "api/core/RefreshableResult.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/PublicExceptions.h"
#include "rpc/ClientObject.h"
#include "rpc/CompositePacking.h"
#include "tests/api/core/RecordingServer.h"

// Two result commands of an imaginary object kind. Their records carry the id
// they were asked for, so a test sees which object got which record.
namespace Korbalux::Communication::Probe {

struct Record {
    long long askedFor = 0;
    long long value = 0;
};
// A tie carries no field names, so Pack, Unpack and WireFields must list the fields in the same
// order: askedFor, then value.
inline RPC::RecursiveAttribute Pack(const Record& record) { return RPC::Pack(std::tie(record.askedFor, record.value)); }
inline void Unpack(const RPC::RecursiveAttribute& in, Record& record)
{
    RPC::UnpackStruct(in, std::tie(record.askedFor, record.value));
}
// Batched replies are read straight from their bytes as well.
inline auto WireFields(Record& record) { return std::tie(record.askedFor, record.value); }

// The two commands have identical argument and result types on purpose. Only the command type
// differs, which makes ProbeResult of each a class of its own, and their requests must not be
// mixed in one batch.
struct GetCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Record;
};
struct GetHistory {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Record;
};

} // namespace Korbalux::Communication::Probe

namespace API {
namespace {

using namespace Testing;
namespace Probe = Korbalux::Communication::Probe;

// The server announces exactly the commands it has handlers for, so the names a test registers
// decide the path taken: with a "/Batch" name the batched request is used, with the plain name
// alone each object is asked singly.
constexpr const char* kCounters = "Probe.GetCounters";
constexpr const char* kCountersBatch = "Probe.GetCounters/Batch";
constexpr const char* kHistory = "Probe.GetHistory";
constexpr const char* kHistoryBatch = "Probe.GetHistory/Batch";

// A result whose data is the last record it accepted; -1 before the first.
template <typename Cmd>
class ProbeResult : public AbstractRefreshableResult,
                    private RefreshableResultImpl<ProbeResult<Cmd>, Cmd>,
                    public Korbalux::RPC::ClientObject<ProbeResult<Cmd>>,
                    public proxy::Proxiable<ProbeResult<Cmd>> {
public:
    ProbeResult(AbstractObject& parent, Korbalux::RPC::Client& client, long long id)
        : AbstractRefreshableResult(parent, "ProbeResult", client),
          Korbalux::RPC::ClientObject<ProbeResult>(client, RemoteId(id))
    {
    }
    // Gives the object a text id, which cannot share a batch with numeric ones.
    ProbeResult(AbstractObject& parent, Korbalux::RPC::Client& client, const std::string& id)
        : AbstractRefreshableResult(parent, "ProbeResult", client),
          Korbalux::RPC::ClientObject<ProbeResult>(client, RemoteId(id))
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }

    // Waits for the reply to one single request and takes the record through the same AcceptResult
    // as a batch does, so onAccept runs on both paths.
    void RefreshImpl() override { AcceptResult(this->getClient().template send<Cmd>(this->getRemoteId())); }

    long long value = -1;

private:
    // Lets the base reach AppendToBatch and AcceptResult, which are private here.
    friend class RefreshableResultImpl<ProbeResult, Cmd>;

    void AppendToBatch(typename RefreshableResultImpl<ProbeResult, Cmd>::BatchType& batch)
    {
        batch.append(this->getRemoteId());
    }
    void AcceptResult(const Probe::Record& record)
    {
        // The record's askedFor is not compared with the object's own id; a record given to the
        // wrong object shows in value. The value is set before the callback, so onAccept already
        // sees the new state.
        value = record.value;
        if (onAccept) {
            onAccept();
        }
    }

public:
    // Runs after each record taken.
    std::function<void()> onAccept;
};

using CountersResult = ProbeResult<Probe::GetCounters>;
using HistoryResult = ProbeResult<Probe::GetHistory>;

// The value a server gives an object: derived from its id, so that a record
// handed to the wrong object shows.
long long ValueFor(long long id) { return id * 10 + 1; }

// Builds one record per id in the order of the ids, then makes the count wrong by `extra`. For
// three ids, -1 leaves two records, -3 leaves none and 1 gives four.
RecursiveAttribute RecordsFor(const std::vector<RemoteId>& ids, int extra = 0)
{
    std::vector<Probe::Record> records;
    for (const RemoteId& id : ids) {
        records.push_back({id.asInt64(), ValueFor(id.asInt64())});
    }
    // Stops at an empty list, so a negative `extra` larger than the number of ids still yields an
    // empty reply.
    for (; extra < 0 && !records.empty(); ++extra) {
        records.pop_back();
    }
    for (; extra > 0; --extra) {
        // 999 can never be a genuine value, because ValueFor of a whole number ends in 1 or, for
        // negative ids, in 9 after a minus sign.
        records.push_back({0, 999});
    }
    return Korbalux::RPC::Pack(records);
}

// The batched command takes one argument, the list of ids, hence the one-element tuple around the
// vector. The reply is a list of records.
Handler BatchAnswer(int extra = 0)
{
    return [extra](const RecursiveAttribute& arguments, Answer answer) {
        std::tuple<std::vector<RemoteId>> ids;
        Korbalux::RPC::Unpack(arguments, ids);
        AnswerValue(answer, RecordsFor(std::get<0>(ids), extra));
    };
}

// Unlike the batched reply, this one is a bare record and not a list. Id 4 is answered with
// askedFor 4 and value 41.
Handler SingleAnswer()
{
    return [](const RecursiveAttribute& arguments, Answer answer) {
        std::tuple<RemoteId> id;
        Korbalux::RPC::Unpack(arguments, id);
        const long long asked = std::get<0>(id).asInt64();
        AnswerValue(answer, Probe::Pack(Probe::Record{asked, ValueFor(asked)}));
    };
}

// Lets the tests compare ids with plain lists of numbers.
std::vector<long long> AsNumbers(const std::vector<RemoteId>& ids)
{
    std::vector<long long> numbers;
    for (const RemoteId& id : ids) {
        numbers.push_back(id.asInt64());
    }
    return numbers;
}

// Walks from the last entry to the first, so records are handed over in the reverse of the order
// in which the entries were returned. The test that destroys a result during the hand-over depends
// on this direction.
void AcceptAll(const std::vector<std::shared_ptr<AbstractAsyncResult>>& pending)
{
    for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
        (*entry)->AcceptResults();
    }
}

// A root, one traffic server and a few results below it, on a server with the
// given commands.
class Connection {
public:
    explicit Connection(std::map<std::string, Handler> handlers)
        : server(std::move(handlers)), traffic(MakeChildObject<TestTrafficServer>(root, server.port()))
    {
    }

    template <typename Result, typename Id>
    Result& add(Id id)
    {
        // The handle owns the result, which hangs below the traffic server in the object tree and
        // uses that server's client.
        auto handle = std::make_shared<ChildObject<Result>>(
            MakeChildObject<Result>(*traffic.Get(), traffic.Get()->getClient(), id));
        // Stored as shared_ptr<void>, which still deletes the handle by its real type, so results
        // of different classes fit in one list. Growth of the vector moves only the pointers, so
        // references returned earlier stay valid while the connection lives.
        results.push_back(handle);
        return *handle->Get();
    }

    Korbalux::RPC::Client& client() { return traffic.Get()->getClient(); }

    // Requests after the command-list request of the connection.
    std::vector<RecordedRequest> requests() { return server.requests(); }

    // The order of these members matters. The traffic server needs the port of a running server
    // and a root to hang below, so both come first. Destruction runs backwards: the results go
    // before the client they use, and the server stops last.
    RecordingServer server;
    TestRoot root;
    ChildObject<TestTrafficServer> traffic;
    std::vector<std::shared_ptr<void>> results;
};

TEST(RefreshResultsTest, AnEmptyListSendsNothingAndReturnsNothing)
{
    Connection connection({{kCountersBatch, BatchAnswer()}});

    EXPECT_TRUE(Detail::RefreshResults(connection.client(), {}).empty());

    EXPECT_TRUE(connection.requests().empty());
}

TEST(RefreshResultsTest, SendsOneBatchPerResultClassWithTheIdsInInputOrderBeforeAwaitingAnyReply)
{
    // Declared before the connection, because the server's handlers keep a pointer to it and must
    // not outlive it.
    HeldReplies held;
    const auto replyToBatch = [](const RecursiveAttribute& arguments) {
        std::tuple<std::vector<RemoteId>> ids;
        Korbalux::RPC::Unpack(arguments, ids);
        return RecordsFor(std::get<0>(ids));
    };
    Connection connection({{kCountersBatch, held.hold(replyToBatch)}, {kHistoryBatch, held.hold(replyToBatch)}});
    // The classes are interleaved in the call, as 7, 5, 3 with 5 being the history. Grouping must
    // give 7 and 3 to the first batch and 5 to the second.
    auto& a = connection.add<CountersResult>(7);
    auto& h = connection.add<HistoryResult>(5);
    auto& b = connection.add<CountersResult>(3);

    // Returns although no reply has left the server: nothing was awaited.
    const auto pending = Detail::RefreshResults(connection.client(), {&a, &h, &b});

    ASSERT_EQ(pending.size(), 2u);
    // The server records a request before it runs the handler, so two held replies mean that both
    // requests can already be read below.
    ASSERT_TRUE(held.waitForHeld(2));
    const auto requests = connection.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, kCountersBatch);
    EXPECT_EQ(AsNumbers(IdsOf(requests[0])), (std::vector<long long>{7, 3}));
    EXPECT_EQ(requests[1].command, kHistoryBatch);
    EXPECT_EQ(AsNumbers(IdsOf(requests[1])), (std::vector<long long>{5}));
    EXPECT_EQ(a.value, -1) << "nothing is updated before AcceptResults";

    // AcceptResults needs the replies, so they must be let go first; otherwise it would wait until
    // the watchdog sends them.
    held.release();
    AcceptAll(pending);

    // Had RefreshResults waited for a reply, only the watchdog could have ended that wait, and it
    // would have set this flag.
    EXPECT_FALSE(held.timedOut());
    EXPECT_EQ(a.value, ValueFor(7));
    EXPECT_EQ(b.value, ValueFor(3));
    EXPECT_EQ(h.value, ValueFor(5));
}

TEST(RefreshResultsTest, ConnectionsRefreshedTogetherAllSendBeforeTheFirstReplyIsAwaited)
{
    HeldReplies held;
    const auto replyToBatch = [](const RecursiveAttribute& arguments) {
        std::tuple<std::vector<RemoteId>> ids;
        Korbalux::RPC::Unpack(arguments, ids);
        return RecordsFor(std::get<0>(ids));
    };
    // Both servers hold their replies in the same object, so a count of two is reached only when
    // each has received its request.
    Connection first({{kCountersBatch, held.hold(replyToBatch)}});
    Connection second({{kCountersBatch, held.hold(replyToBatch)}});
    auto& one = first.add<CountersResult>(1);
    auto& two = second.add<CountersResult>(2);

    std::vector<std::shared_ptr<AbstractAsyncResult>> pending;
    // The second connection is refreshed only after the first call has returned, so a call that
    // waited for its reply would keep the second request back.
    for (auto [connection, result] : {std::pair{&first, &one}, std::pair{&second, &two}}) {
        for (auto& entry : Detail::RefreshResults(connection->client(), {result})) {
            pending.push_back(entry);
        }
    }
    ASSERT_TRUE(held.waitForHeld(2));

    held.release();
    AcceptAll(pending);

    EXPECT_FALSE(held.timedOut());
    EXPECT_EQ(one.value, ValueFor(1));
    EXPECT_EQ(two.value, ValueFor(2));
}

TEST(RefreshResultsTest, WithoutTheBatchedCommandEachObjectIsRefreshedAloneInsideTheCall)
{
    Connection connection({{kCounters, SingleAnswer()}});
    auto& a = connection.add<CountersResult>(4);
    auto& b = connection.add<CountersResult>(9);

    const auto pending = Detail::RefreshResults(connection.client(), {&a, &b});

    // Updated before any AcceptResults: the single requests were awaited.
    EXPECT_EQ(a.value, ValueFor(4));
    EXPECT_EQ(b.value, ValueFor(9));
    const auto requests = connection.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t n = 0; n < requests.size(); ++n) {
        EXPECT_EQ(requests[n].command, kCounters);
        std::tuple<RemoteId> id;
        Korbalux::RPC::Unpack(requests[n].arguments, id);
        EXPECT_EQ(std::get<0>(id), RemoteId(n == 0 ? 4LL : 9LL));
    }
    // One entry comes back even though the work is done. Accepting it must send nothing more, so
    // the request count stays at two.
    ASSERT_EQ(pending.size(), 1u);
    pending[0]->AcceptResults();
    EXPECT_EQ(connection.requests().size(), 2u);
}

TEST(RefreshResultsTest, AReplyWithTheWrongNumberOfRecordsUpdatesNothing)
{
    struct Row {
        const char* name;
        int extra;
        const char* message;
    };
    const Row rows[] = {
        {"one record short", -1, "Probe.GetCounters/Batch answered 2 records for 3 objects"},
        {"no record at all", -3, "Probe.GetCounters/Batch answered 0 records for 3 objects"},
        {"one record too many", 1, "Probe.GetCounters/Batch answered 4 records for 3 objects"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh connection for each row, so that all three values start at -1 again.
        Connection connection({{kCountersBatch, BatchAnswer(row.extra)}});
        auto& a = connection.add<CountersResult>(1);
        auto& b = connection.add<CountersResult>(2);
        auto& c = connection.add<CountersResult>(3);
        const auto pending = Detail::RefreshResults(connection.client(), {&a, &b, &c});
        ASSERT_EQ(pending.size(), 1u);

        try {
            pending[0]->AcceptResults();
            ADD_FAILURE() << "no error";
        } catch (const TechnicalError& error) {
            EXPECT_NE(error.getInfo().find(row.message), std::string::npos) << error.what();
            // The reply itself was a success; the count is checked on the client side, so the
            // error names the local server as its origin.
            EXPECT_EQ(error.GetServer(), LocalServerName);
        }
        // The count must be checked before the first hand-over. In the row with two records, the
        // first two objects could have been served, yet they too keep -1.
        EXPECT_EQ(a.value, -1);
        EXPECT_EQ(b.value, -1);
        EXPECT_EQ(c.value, -1);
    }
}

TEST(RefreshResultsTest, IdsOfBothKindsInOneBatchAreRefusedBeforeAnythingIsSent)
{
    Connection connection({{kCountersBatch, BatchAnswer()}, {kCounters, SingleAnswer()}});
    auto& byNumber = connection.add<CountersResult>(1);
    auto& byText = connection.add<CountersResult>(std::string("stream-2"));

    EXPECT_THROW(Detail::RefreshResults(connection.client(), {&byNumber, &byText}), ConfigError);

    // A request sent after the refused one still reaches the server first.
    connection.client().send<Korbalux::Communication::Probe::GetCounters>(RemoteId(1LL));
    // The send above waited for its reply, so its request has been recorded by now, and a batch
    // sent earlier would stand before it in the list.
    EXPECT_EQ(connection.server.commands(), (std::vector<std::string>{kCounters}));
}

TEST(RefreshResultsTest, ARemoteErrorSurfacesFromAcceptResultsTranslatedAndUpdatesNothing)
{
    Connection connection({{kCountersBatch, RemoteConfigError()}});
    // The translation a server connection installs, reduced to one case.
    connection.client().setExceptionMapper([] {
        try {
            // Rethrows the exception being handled in order to sort it by type, so the mapper has
            // to be called while one is being handled. An RPC exception with another last type
            // name makes it return normally.
            throw;
        } catch (const Korbalux::RPC::Exception& error) {
            if (error.getTypeNames().back() == "ConfigError") {
                throw ConfigError("translated");
            }
        }
    });
    auto& a = connection.add<CountersResult>(1);
    // The failure does not show here: the call returns its entry as usual, and the error waits in
    // the reply until AcceptResults.
    const auto pending = Detail::RefreshResults(connection.client(), {&a});
    ASSERT_EQ(pending.size(), 1u);

    EXPECT_THROW(pending[0]->AcceptResults(), ConfigError);
    EXPECT_EQ(a.value, -1);
}

TEST(RefreshResultsTest, ASecondAcceptResultsOfOneBatchFails)
{
    Connection connection({{kCountersBatch, BatchAnswer()}});
    auto& a = connection.add<CountersResult>(1);
    const auto pending = Detail::RefreshResults(connection.client(), {&a});
    ASSERT_EQ(pending.size(), 1u);
    pending[0]->AcceptResults();

    // The first call used up the future that held the reply, so there is nothing left to take.
    EXPECT_THROW(pending[0]->AcceptResults(), std::future_error);
}

// A result class that never registered a batch function.
class UnregisteredResult : public AbstractRefreshableResult {
public:
    // There is no RefreshableResultImpl among the bases, unlike in ProbeResult.
    UnregisteredResult(AbstractObject& parent, const Korbalux::RPC::Client& client)
        : AbstractRefreshableResult(parent, "Unregistered", client)
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

TEST(RefreshResultsTest, AClassWithoutABatchFunctionIsRefusedBeforeAnythingIsSent)
{
    Connection connection({{kCountersBatch, BatchAnswer()}, {kCounters, SingleAnswer()}});
    // Listed first in both calls below, so a valid group comes before the bad entry and must still
    // not be sent.
    auto& registered = connection.add<CountersResult>(1);
    TestRoot root;
    UnregisteredResult unregistered(root, connection.client());

    EXPECT_THROW(Detail::RefreshResults(connection.client(), {&registered, &unregistered}), TechnicalError);
    // A null entry fails with std::bad_typeid, which is what typeid throws for a dereferenced null
    // pointer to a polymorphic class.
    EXPECT_THROW(Detail::RefreshResults(connection.client(), {&registered, nullptr}), std::bad_typeid);

    connection.client().send<Korbalux::Communication::Probe::GetCounters>(RemoteId(1LL));
    EXPECT_EQ(connection.server.commands(), (std::vector<std::string>{kCounters}));
}

TEST(RefreshResultsTest, AResultDestroyedBeforeItsRecordIsHandedOverIsSkipped)
{
    Connection connection({{kCountersBatch, BatchAnswer()}, {kHistoryBatch, BatchAnswer()}});
    auto& first = connection.add<CountersResult>(1);
    // Owned by the test and not by the connection's list, so that the callback can destroy it
    // midway.
    auto doomed = std::make_unique<ChildObject<CountersResult>>(
        MakeChildObject<CountersResult>(*connection.traffic.Get(), connection.client(), 2));
    auto& last = connection.add<CountersResult>(3);
    auto& history = connection.add<HistoryResult>(5);
    // Replies are taken last group first: the history's hand-over destroys a
    // counters result whose record is still to come.
    history.onAccept = [&doomed] { doomed.reset(); };

    AcceptAll(Detail::RefreshResults(connection.client(), {&first, doomed->Get(), &last, &history}));

    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(first.value, ValueFor(1));
    // Skipping the destroyed result must not shift the others: this one takes the third record,
    // 31, and not the second, 21.
    EXPECT_EQ(last.value, ValueFor(3));
    EXPECT_EQ(history.value, ValueFor(5));
}

TEST(RefreshResultsTest, WithoutTheBatchedCommandAResultDestroyedByAnEarlierRefreshIsSkipped)
{
    Connection connection({{kCounters, SingleAnswer()}});
    auto& first = connection.add<CountersResult>(1);
    auto doomed = std::make_unique<ChildObject<CountersResult>>(
        MakeChildObject<CountersResult>(*connection.traffic.Get(), connection.client(), 2));
    // Single requests are made one after another inside RefreshResults, so this callback runs
    // before the second object's turn.
    first.onAccept = [&doomed] { doomed.reset(); };

    Detail::RefreshResults(connection.client(), {&first, doomed->Get()});

    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(first.value, ValueFor(1));
    const auto requests = connection.requests();
    ASSERT_EQ(requests.size(), 1u) << "nothing is asked for the destroyed result";
}

} // namespace
} // namespace API
