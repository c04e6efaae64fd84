/*
 * Checks how command arguments are masked and how a journal stores requests and gives them back.
 * The first tests call MaskSecrets directly, driven by the tables of secret and payload arguments,
 * so a new table row is covered without a new test. The later ones go the whole way: Request
 * serializes a command with its arguments, record takes those bytes under a sequence number, and
 * entries returns what is still kept in decoded form. Texts flattens argument lists so that whole
 * lists can be compared, which shows a wrongly masked neighbour as well as an unmasked secret.
 */
#include "sim/Journal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "rpc/Serialization.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "tests/support/Journal.h"

namespace sim {
namespace {

using BurstmillTesting::WireName;
namespace Wire = Korbalux::Communication;

using Korbalux::RPC::Pack;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

// Takes the first string of each child, in order. A child without a string makes at(0) throw,
// which fails the test instead of passing over the argument.
std::vector<std::string> Texts(const RecursiveAttribute& arguments)
{
    std::vector<std::string> texts;
    for (const RecursiveAttribute& child : arguments.values<RecursiveAttribute>()) {
        texts.push_back(child.values<std::string>().at(0));
    }
    return texts;
}

TEST(JournalTest, EverySecretOfTheTableIsMaskedAndNothingElse)
{
    const std::string secret = "s3cret";
    for (const SecretArgument& entry : SecretArguments()) {
        SCOPED_TRACE(std::string(entry.command));
        // Two more than the index leaves one plain argument after the secret: for index 1 the list
        // is plain, s3cret, plain. Masking that runs on past its position therefore shows in the
        // comparison.
        std::vector<RecursiveAttribute> children(entry.index + 2, Pack(std::string("plain")));
        children[entry.index] = Pack(secret);
        const std::vector<std::string> masked = Texts(MaskSecrets(entry.command, RecursiveAttribute(children)));

        std::vector<std::string> expected(entry.index + 2, "plain");
        expected[entry.index] = kMaskedText;
        EXPECT_EQ(masked, expected);
    }
}

TEST(JournalTest, EveryPayloadOfTheTableIsKeptAsItsLengthOnly)
{
    // The length is given because a string built from the bare literal would end at the zero byte,
    // after 4 bytes. The 12 are user (4), the zero (1), pass (4), the line end (2) and the
    // literal's own closing zero (1).
    const std::string payload("user\0pass\r\n", 12);
    for (const SecretArgument& entry : PayloadArguments()) {
        SCOPED_TRACE(std::string(entry.command));
        std::vector<RecursiveAttribute> children(entry.index + 2, Pack(std::string("plain")));
        children[entry.index] = Pack(payload);
        const std::vector<std::string> masked = Texts(MaskSecrets(entry.command, RecursiveAttribute(children)));

        std::vector<std::string> expected(entry.index + 2, "plain");
        expected[entry.index] = "(12 bytes)";
        EXPECT_EQ(masked, expected);
    }
}

TEST(JournalTest, ArgumentsOfOtherCommandsAreKeptAsSent)
{
    const RecursiveAttribute arguments = Pack(std::make_tuple(RemoteId(3), std::string("s3cret")));
    const RecursiveAttribute kept = MaskSecrets(WireName<Wire::Port::Create>(), arguments);
    EXPECT_EQ(kept.values<RecursiveAttribute>().at(1).values<std::string>(), std::vector<std::string>{"s3cret"});
}

TEST(JournalTest, ASecretCommandWhoseArgumentsAreNotAListKeepsNothingOfThem)
{
    const RecursiveAttribute masked = MaskSecrets("PPP.CHAP.SetSecret", Pack(std::string("s3cret")));
    EXPECT_EQ(masked.values<std::string>(), std::vector<std::string>{kMaskedText});
}

// A request as it arrives, LIST[STRING command, arguments].
std::string Request(const std::string& command, const RecursiveAttribute& arguments)
{
    return Korbalux::RPC::Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(command), arguments}));
}

TEST(JournalTest, ARecordedPayloadReadsBackAsItsLength)
{
    Journal journal;
    // The payload stands at position 1, behind the id, and is 12 characters long, hence the same
    // expected length for both commands.
    const RecursiveAttribute arguments = Pack(std::make_tuple(RemoteId(3), std::string("s3cret bytes")));
    for (const char* command : {"TCP.Socket.Send", "Telnet.Client.Send"}) {
        journal.record(1, Request(command, arguments));
    }
    const std::vector<JournalEntry> entries = journal.entries(0);
    ASSERT_EQ(entries.size(), 2u);
    for (const JournalEntry& entry : entries) {
        SCOPED_TRACE(entry.command);
        EXPECT_EQ(entry.arguments.values<RecursiveAttribute>().at(1).values<std::string>(),
                  std::vector<std::string>{"(12 bytes)"});
    }
}

TEST(JournalTest, AJournalKeepsItsNewestEntries)
{
    Journal journal;
    const std::string request = Request(WireName<Wire::Server::GetCurrentTimestamp>(), RecursiveAttribute());
    // Two records too many push out sequences 1 and 2, so the oldest entry left is 3 and the
    // newest is the last one recorded.
    for (std::uint64_t sequence = 1; sequence <= kMaxJournalEntries + 2; ++sequence) {
        journal.record(sequence, request);
    }
    const std::vector<JournalEntry> entries = journal.entries(0);
    ASSERT_EQ(entries.size(), kMaxJournalEntries);
    EXPECT_EQ(entries.front().sequence, 3u);
    EXPECT_EQ(entries.back().sequence, kMaxJournalEntries + 2);
}

// Requests of every size, a secret among them now and then, far more than a
// journal keeps: what is read back is each kept request decoded as sent, in
// order, with its secret masked.
TEST(JournalTest, ManyRequestsOfAnySizeReadBackAsSentWithSecretsMasked)
{
    const std::string secretCommand = std::string(SecretArguments().front().command);
    const std::size_t secretIndex = SecretArguments().front().index;
    const std::string plainCommand = WireName<Wire::Port::Create>();
    struct Sent {
        std::string command;
        std::vector<std::string> texts;
    };
    std::vector<Sent> sent;
    Journal journal;
    const std::size_t total = 3 * kMaxJournalEntries + 17;
    for (std::size_t i = 0; i < total; ++i) {
        Sent request;
        request.command = i % 7 == 0 ? secretCommand : plainCommand;
        // Now and then one larger than a block of the journal's storage.
        const std::size_t size = i % 1000 == 999 ? 200 * 1024 : i % 50;
        request.texts.assign(secretIndex + 2, std::string(size, static_cast<char>('a' + i % 26)));
        // The number makes each request unlike the others, so an entry returned in the wrong place
        // is noticed. Request 28, for example, is a secret command (28 % 7 is 0) whose texts are
        // 28 times the letter c, except the last, which is 28.
        request.texts.back() = std::to_string(i);
        std::vector<RecursiveAttribute> arguments;
        for (const std::string& text : request.texts) {
            arguments.push_back(Pack(text));
        }
        journal.record(100 + i, Request(request.command, RecursiveAttribute(arguments)));
        sent.push_back(std::move(request));
    }

    const std::vector<JournalEntry> entries = journal.entries(42);
    ASSERT_EQ(entries.size(), kMaxJournalEntries);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // Skips the requests that were pushed out: entry 0 is request 2 * kMaxJournalEntries + 17.
        const std::size_t i = total - kMaxJournalEntries + k;
        SCOPED_TRACE(i);
        const JournalEntry& entry = entries[k];
        std::vector<std::string> expected = sent[i].texts;
        if (sent[i].command == secretCommand) {
            expected[secretIndex] = kMaskedText;
        }
        ASSERT_EQ(entry.sequence, 100 + i);
        ASSERT_EQ(entry.connection, 42u);
        ASSERT_EQ(entry.command, sent[i].command);
        ASSERT_EQ(Texts(entry.arguments), expected);
    }

    // Clearing must leave a usable journal: the next record is kept although its sequence, 1, is
    // lower than those before.
    journal.clear();
    EXPECT_TRUE(journal.entries(42).empty());
    journal.record(1, Request(plainCommand, RecursiveAttribute()));
    EXPECT_EQ(journal.entries(42).size(), 1u);
}

} // namespace
} // namespace sim
