#include "sim/Journal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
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

std::vector<std::string> Texts(const RecursiveAttribute& arguments) {
    std::vector<std::string> texts;
    for (const RecursiveAttribute& child : arguments.values<RecursiveAttribute>()) {
        texts.push_back(child.values<std::string>().at(0));
    }
    return texts;
}

TEST(JournalTest, EverySecretOfTheTableIsMaskedAndNothingElse) {
    const std::string secret = "s3cret";
    for (const SecretArgument& entry : SecretArguments()) {
        SCOPED_TRACE(std::string(entry.command));
        std::vector<RecursiveAttribute> children(entry.index + 2, Pack(std::string("plain")));
        children[entry.index] = Pack(secret);
        const std::vector<std::string> masked = Texts(MaskSecrets(entry.command, RecursiveAttribute(children)));

        std::vector<std::string> expected(entry.index + 2, "plain");
        expected[entry.index] = kMaskedText;
        EXPECT_EQ(masked, expected);
    }
}

TEST(JournalTest, ArgumentsOfOtherCommandsAreKeptAsSent) {
    const RecursiveAttribute arguments = Pack(std::make_tuple(RemoteId(3), std::string("s3cret")));
    const RecursiveAttribute kept = MaskSecrets(WireName<Wire::Port::Create>(), arguments);
    EXPECT_EQ(kept.values<RecursiveAttribute>().at(1).values<std::string>(), std::vector<std::string>{"s3cret"});
}

TEST(JournalTest, ASecretCommandWhoseArgumentsAreNotAListKeepsNothingOfThem) {
    const RecursiveAttribute masked = MaskSecrets("PPP.CHAP.SetSecret", Pack(std::string("s3cret")));
    EXPECT_EQ(masked.values<std::string>(), std::vector<std::string>{kMaskedText});
}

TEST(JournalTest, AJournalKeepsItsNewestEntries) {
    Journal journal;
    for (std::uint64_t sequence = 1; sequence <= kMaxJournalEntries + 2; ++sequence) {
        journal.record(JournalEntry{sequence, 0, WireName<Wire::Server::GetCurrentTimestamp>(), RecursiveAttribute()});
    }
    ASSERT_EQ(journal.entries().size(), kMaxJournalEntries);
    EXPECT_EQ(journal.entries().front().sequence, 3u);
    EXPECT_EQ(journal.entries().back().sequence, kMaxJournalEntries + 2);
}

}  // namespace
}  // namespace sim
