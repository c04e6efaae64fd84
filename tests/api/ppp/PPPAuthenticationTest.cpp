/*
 * Exercises PAP and CHAP settings against a simulated server and concentrator: when the settings
 * are sent, which credentials let a session start, and that secrets appear only masked. A test
 * builds a PPPoEStack, takes the PPPProtocol of a new client, adds protocol objects to it and then
 * looks at their getters, at the journal of requests or at the outcome of Start. PAPCase and
 * CHAPCase give both families one interface, so the typed tests run the same body for each. Order
 * matters: a fault has to be installed before the call it should hit, and the journal is cleared
 * after the setup whose commands must not count.
 */
#include "api/ppp/PAPProtocol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "api/ppp/CHAPProtocol.h"
#include "api/ppp/PPPProtocol.h"
#include "api/server/BurstmillServer.h"
#include "common/Logger.h"
#include "communication/commands/PPP.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/Fault.h"
#include "sim/Journal.h"
#include "tests/api/ppp/PPPoEStack.h"
#include "tests/support/CapturedLog.h"

namespace API {
namespace {

using BurstmillTesting::WireName;
using Korbalux::RPC::RecursiveAttribute;
using Testing::Concentrator;
using Testing::PPPoEStack;
namespace PAPWire = Korbalux::Communication::PPP::PAP;
namespace CHAPWire = Korbalux::Communication::PPP::CHAP;

// Has to agree with the credentials that Concentrator() sets up, because the accepted rows further
// down log in with it. Neither of these two texts contains the other, so searching a message for
// one cannot hit because of the other.
constexpr const char* kPassword = "s3cret-pw";
constexpr const char* kWrongPassword = "guess-pw";

// Peer ids of the "PPP.PAP.SetConfig" requests, in order.
std::vector<std::string> PeerIdsSent(PPPoEStack& stack)
{
    std::vector<std::string> peerIds;
    for (const auto& arguments : stack.journal().calls<PAPWire::SetConfig>()) {
        // Index 1 of the command's arguments is the peer id; the password follows at index 2,
        // where the journal holds only a masked text.
        peerIds.push_back(std::get<1>(arguments));
    }
    return peerIds;
}

// PAP sends the peer id and the password in one request, so a setter called while the other value
// is still missing only stores its own. The rows count requests through the peer ids they carried.
TEST(PAPSettings, GoToTheServerTogetherOnceBothAreHeld)
{
    struct Row {
        const char* name;
        std::function<void(PAPProtocol&)> calls;
        // One entry for each request expected, so an empty list means that nothing was sent.
        std::vector<std::string> peerIdsSent;
    };
    const Row rows[] = {
        {"password alone", [](PAPProtocol& pap) { pap.PasswordSet("pw"); }, {}},
        {"peer id alone", [](PAPProtocol& pap) { pap.PeerIDSet("alice"); }, {}},
        {"password, then peer id", [](PAPProtocol& pap) { pap.PasswordSet("pw"), pap.PeerIDSet("alice"); }, {"alice"}},
        {"an empty peer id counts as set", [](PAPProtocol& pap) { pap.PasswordSet("pw"), pap.PeerIDSet(""); }, {""}},
        {"then every setter sends both, also an unchanged value",
         [](PAPProtocol& pap) {
             // Four calls give three requests here: this one finds no password held and sends
             // nothing, the two PasswordSet calls each send "alice", although the second changes
             // nothing, and the last call sends "bob".
             pap.PeerIDSet("alice");
             pap.PasswordSet("pw");
             pap.PasswordSet("pw");
             pap.PeerIDSet("bob");
         },
         {"alice", "alice", "bob"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new stack for each row, since values held by a PAP object of an earlier row would
        // change when the pair becomes complete.
        PPPoEStack stack;
        PAPProtocol& pap = *stack.AddClient().PppGet()->AuthProtocolPapAdd();
        stack.sim.clearJournal();
        row.calls(pap);
        EXPECT_EQ(PeerIdsSent(stack), row.peerIdsSent);
    }
}

// One authentication family as the typed tests drive it: its secret and the
// credentials that go with it.
struct PAPCase {
    using Protocol = PAPProtocol;
    using SetCredentials = PAPWire::SetConfig;
    // The secret's place among the command's arguments.
    static constexpr std::size_t kSecretArgument = 2;
    // A refused value stays held.
    static constexpr bool kHoldsRefused = true;

    // A list, because the families differ in how many attributes their descriptions show: two for
    // PAP, one for CHAP.
    static std::vector<std::string> EmptyAttributes() { return {"Password: (empty)", "PeerID: (empty)"}; }
    static Protocol& Add(PPPProtocol& ppp) { return *ppp.AuthProtocolPapAdd(); }
    // Gives what goes with the secret; sends nothing.
    static void SetOthers(Protocol& pap) { pap.PeerIDSet("alice"); }
    // Sends only when the peer id is already held, so a test that expects a request has to call
    // SetOthers first.
    static void SetSecret(Protocol& pap, const std::string& secret) { pap.PasswordSet(secret); }
    static std::string SecretGet(const Protocol& pap) { return pap.PasswordGet(); }
};

// CHAP needs nothing beside its secret: SetOthers is empty and SecretSet sends at once. It also
// treats a refusal differently from PAP, which the typed test reads from kHoldsRefused instead of
// branching on the family.
struct CHAPCase {
    using Protocol = CHAPProtocol;
    using SetCredentials = CHAPWire::SetSecret;
    // One place earlier than in PAP, whose command carries the peer id before the secret.
    static constexpr std::size_t kSecretArgument = 1;
    // A refused value leaves the previous one.
    static constexpr bool kHoldsRefused = false;

    static std::vector<std::string> EmptyAttributes() { return {"Secret: (empty)"}; }
    static Protocol& Add(PPPProtocol& ppp) { return *ppp.AuthProtocolChapAdd(); }
    static void SetOthers(Protocol&) {}
    static void SetSecret(Protocol& chap, const std::string& secret) { chap.SecretSet(secret); }
    static std::string SecretGet(const Protocol& chap) { return chap.SecretGet(); }
};

// Members are initialised in the order they are declared: the stack must exist before it can add a
// client, and the link before the protocol is added to it. The two references point to objects
// reached through the stack and are valid only as long as it lives.
template <typename Case>
struct AuthenticationProtocol : testing::Test {
    PPPoEStack stack;
    PPPProtocol& ppp = *stack.AddClient().PppGet();
    typename Case::Protocol& protocol = Case::Add(ppp);
};

using AuthenticationCases = testing::Types<PAPCase, CHAPCase>;
// Every TYPED_TEST of this suite runs once with PAPCase and once with CHAPCase as TypeParam. The
// fixture is a dependent base class there, which is why its members are written with this->.
TYPED_TEST_SUITE(AuthenticationProtocol, AuthenticationCases);

TYPED_TEST(AuthenticationProtocol, ANewObjectHoldsNothingAndBelongsToItsLink)
{
    EXPECT_EQ(TypeParam::SecretGet(this->protocol), "");
    const std::string description = this->protocol.DescriptionGet();
    for (const std::string& attribute : TypeParam::EmptyAttributes()) {
        EXPECT_NE(description.find(attribute), std::string::npos) << description;
    }
    // Compares addresses, so it must be the very same link object and not merely an equal one.
    EXPECT_EQ(&this->protocol.GetPPPProtocol(), &this->ppp);
}

TYPED_TEST(AuthenticationProtocol, TheSecretGoesMaskedInTheJournalAndARefusedOneIsHeldAsTheFamilySays)
{
    // Without the peer id the PAP run would send nothing, and there would be no request to look up
    // in the journal.
    TypeParam::SetOthers(this->protocol);
    // An empty secret is a secret too.
    TypeParam::SetSecret(this->protocol, "");
    // The empty secret is journalled as the same masked text as any other, so the journal does not
    // even tell that it was empty.
    EXPECT_EQ(
        std::get<TypeParam::kSecretArgument>(this->stack.journal().template last<typename TypeParam::SetCredentials>()),
        sim::kMaskedText);
    TypeParam::SetSecret(this->protocol, kPassword);
    EXPECT_EQ(TypeParam::SecretGet(this->protocol), kPassword);

    // Added only after kPassword was accepted, so that there is a previous value which the refusal
    // can either replace or leave. The server's error, given as the names DomainError and
    // ConfigError, reaches the caller as ConfigError.
    this->stack.sim.addFault(
        sim::Fault::Throw(WireName<typename TypeParam::SetCredentials>(), {"DomainError", "ConfigError"}, ""));
    EXPECT_THROW(TypeParam::SetSecret(this->protocol, kWrongPassword), ConfigError);
    // After the same refusal PAPCase reads back kWrongPassword, while CHAPCase still reads
    // kPassword.
    EXPECT_EQ(TypeParam::SecretGet(this->protocol), TypeParam::kHoldsRefused ? kWrongPassword : kPassword);
}

// Here the very first request is refused, so no accepted pair exists to fall back on. Both values
// must survive the exception all the same.
TEST(PAPSettings, TheFirstRefusedPairStaysHeld)
{
    PPPoEStack stack;
    PAPProtocol& pap = *stack.AddClient().PppGet()->AuthProtocolPapAdd();
    EXPECT_EQ(pap.PeerIDGet(), "");
    pap.PeerIDSet("alice");
    // The peer id is already held, which makes PasswordSet the call that completes the pair, sends
    // it and meets the fault.
    stack.sim.addFault(sim::Fault::Throw(WireName<PAPWire::SetConfig>(), {"DomainError", "ConfigError"}, ""));
    EXPECT_THROW(pap.PasswordSet(kPassword), ConfigError);
    EXPECT_EQ(pap.PasswordGet(), kPassword);
    EXPECT_EQ(pap.PeerIDGet(), "alice");
}

// Adds one more PAP object to the link on each call. The peer id goes first and only waits; the
// password then sends both in a single request, also when they are empty, because an empty value
// counts as set.
void UsePAP(PPPProtocol& ppp, const std::string& peerId, const std::string& password)
{
    PAPProtocol& pap = *ppp.AuthProtocolPapAdd();
    pap.PeerIDSet(peerId);
    pap.PasswordSet(password);
}

void UseCHAP(PPPProtocol& ppp, const std::string& secret) { ppp.AuthProtocolChapAdd()->SecretSet(secret); }

// A session must start or fail according to what the concentrator asks for and what the link
// offers. A failed one has to raise InitializationError, name authentication as the reason without
// quoting a password, and end as Terminated.
TEST(PPPAuthentication, TheConcentratorAcceptsOnlyTheCredentialsOfItsScenario)
{
    using sim::PPPAuthentication;
    struct Row {
        const char* name;
        sim::PPPoESettings concentrator;
        // Runs on the client's link before Start, since the credentials must be at the server when
        // the session is negotiated.
        std::function<void(PPPProtocol&)> configure;
        bool accepted;
    };
    // Only the kind of authentication is set, and no user is added. Its row sends an empty peer id
    // and an empty password, which must not pass as a match for a missing user.
    sim::PPPoESettings noUsers;
    noUsers.authentication = PPPAuthentication::PAP;
    // The CHAP rows with UsePAP show where the user name comes from: with the same right secret, a
    // PAP peer id of "alice" is accepted and "bob" is refused, while a link without a PAP object
    // is accepted as well. In the last row the wrong password does no harm, because the
    // concentrator does not ask for any.
    const Row rows[] = {
        {"PAP, right peer id and password", Concentrator(PPPAuthentication::PAP),
         [](PPPProtocol& ppp) { UsePAP(ppp, "alice", kPassword); }, true},
        {"PAP, wrong password", Concentrator(PPPAuthentication::PAP),
         [](PPPProtocol& ppp) { UsePAP(ppp, "alice", kWrongPassword); }, false},
        {"PAP, unknown peer id", Concentrator(PPPAuthentication::PAP),
         [](PPPProtocol& ppp) { UsePAP(ppp, "mallory", kPassword); }, false},
        {"PAP, only a password given", Concentrator(PPPAuthentication::PAP),
         [](PPPProtocol& ppp) { ppp.AuthProtocolPapAdd()->PasswordSet(kPassword); }, false},
        {"PAP, CHAP offered instead", Concentrator(PPPAuthentication::PAP),
         [](PPPProtocol& ppp) { UseCHAP(ppp, kPassword); }, false},
        {"PAP, no user configured: nothing is built in", noUsers, [](PPPProtocol& ppp) { UsePAP(ppp, "", ""); }, false},
        {"CHAP, right secret", Concentrator(PPPAuthentication::CHAP), [](PPPProtocol& ppp) { UseCHAP(ppp, kPassword); },
         true},
        {"CHAP, wrong secret", Concentrator(PPPAuthentication::CHAP),
         [](PPPProtocol& ppp) { UseCHAP(ppp, kWrongPassword); }, false},
        {"CHAP, no secret", Concentrator(PPPAuthentication::CHAP), [](PPPProtocol&) {}, false},
        {"CHAP, right secret named by the PAP peer id", Concentrator(PPPAuthentication::CHAP),
         [](PPPProtocol& ppp) { UsePAP(ppp, "alice", ""), UseCHAP(ppp, kPassword); }, true},
        {"CHAP, right secret named by another peer id", Concentrator(PPPAuthentication::CHAP),
         [](PPPProtocol& ppp) { UsePAP(ppp, "bob", ""), UseCHAP(ppp, kPassword); }, false},
        {"no authentication asked", Concentrator(PPPAuthentication::None),
         [](PPPProtocol& ppp) { UsePAP(ppp, "alice", kWrongPassword); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PPPoEStack stack(row.concentrator);
        PPPoEClient& client = stack.AddClient();
        row.configure(*client.PppGet());
        if (row.accepted) {
            // The first session of a fresh stack gets id 1, so this value holds only because each
            // row builds its own stack.
            EXPECT_EQ(client.Start(), 1);
            EXPECT_EQ(client.StatusGet(), PPPoEStatus::SessionActive);
            continue;
        }
        // EXPECT_THROW would check just the type; the handler is needed to examine the message.
        try {
            client.Start();
            // Reached only when Start returns. ADD_FAILURE records the failure and goes on, so the
            // status below is still checked.
            ADD_FAILURE() << "authenticated";
        } catch (const InitializationError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("PPP authentication failed"), std::string::npos) << text;
            // Both passwords are looked for, whichever of them the row used.
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
            EXPECT_EQ(text.find(kWrongPassword), std::string::npos) << text;
        }
        EXPECT_EQ(client.StatusGet(), PPPoEStatus::Terminated);
    }
}

// Every text of an argument tree, depth first.
void CollectTexts(const RecursiveAttribute& node, std::vector<std::string>& texts)
{
    // One overload for each kind of list a node can hold. Strings are collected and nested nodes
    // are followed, while numbers are passed over because they carry no text.
    struct Visitor {
        std::vector<std::string>& texts;
        void operator()(const std::vector<std::string>& values)
        {
            texts.insert(texts.end(), values.begin(), values.end());
        }
        void operator()(const std::vector<RecursiveAttribute>& children)
        {
            for (const RecursiveAttribute& child : children) {
                // Goes back to the enclosing function, which applies a new visitor to the child
                // but appends to the same vector, so the texts come out in the order of the
                // arguments.
                CollectTexts(child, texts);
            }
        }
        void operator()(const std::vector<int>&) {}
        void operator()(const std::vector<long long>&) {}
        void operator()(const std::vector<double>&) {}
    } visitor{texts};
    RecursiveAttribute::GenericVisitorWrapper<Visitor> wrapper(visitor);
    node.apply(wrapper);
}

// Looks for both secrets in every place where they could surface. Each search for something absent
// is paired with a check that the text searched has the expected content, because an empty text
// would pass as well.
TEST(PPPCredentials, NeverShowInDescriptionsTheJournalOrTheLog)
{
    // Differs from the PAP password, so that a leak shows which family it came from.
    const std::string chapSecret = "chap-only-secret";
    // The threshold outlives this test, so the old value is kept and put back at the end. TRACE
    // lets even the most detailed messages through to the capture.
    const Korbalux::Logging::LogLevel threshold = Korbalux::Logging::Detail::GetTreshold();
    Korbalux::Logging::Detail::SetTreshold(Korbalux::Logging::TRACE);
    {
        // Declared before the stack, so messages from building the stack and adding the client are
        // captured too.
        Testing::CapturedLog log;
        PPPoEStack stack(Concentrator(sim::PPPAuthentication::PAP));
        PPPoEClient& client = stack.AddClient();
        PPPProtocol& ppp = *client.PppGet();
        UsePAP(ppp, "alice", kPassword);
        UseCHAP(ppp, chapSecret);
        // Runs a PAP login, so the journal and the log cover authentication itself and not just
        // the setters.
        client.Start();

        // The whole text is compared: the password is masked while the peer id stays readable.
        EXPECT_EQ(ppp.AuthProtocolPapGet().at(0)->DescriptionGet(), "PAP: {\n  Password: ***\n  PeerID: alice\n}\n");
        EXPECT_EQ(ppp.AuthProtocolChapGet().at(0)->DescriptionGet(), "CHAP: {\n  Secret: ***\n}\n");
        // Every ancestor prints them as they do.
        for (const std::string& description : {ppp.DescriptionGet(), client.DescriptionGet(),
                                               stack.port->DescriptionGet(), stack.server->DescriptionGet()}) {
            // Finding the masks proves that the link, the client, the port and the server all
            // print the credentials section; otherwise the two searches after them would pass on a
            // description that leaves it out.
            EXPECT_NE(description.find("Password: ***"), std::string::npos) << description;
            EXPECT_NE(description.find("Secret: ***"), std::string::npos) << description;
            EXPECT_EQ(description.find(kPassword), std::string::npos) << description;
            EXPECT_EQ(description.find(chapSecret), std::string::npos) << description;
        }

        std::vector<std::string> journalTexts;
        for (const sim::JournalEntry& entry : stack.journal().entries()) {
            CollectTexts(entry.arguments, journalTexts);
        }
        // The peer id is sent in the same request as the password, so finding it shows that the
        // collection reaches those arguments and that the loop below has something to check.
        EXPECT_NE(std::find(journalTexts.begin(), journalTexts.end(), "alice"), journalTexts.end());
        for (const std::string& text : journalTexts) {
            EXPECT_NE(text, kPassword);
            EXPECT_NE(text, chapSecret);
        }
        // The masked text stands exactly in the places where the secrets were passed.
        EXPECT_EQ(std::get<2>(stack.journal().last<PAPWire::SetConfig>()), sim::kMaskedText);
        EXPECT_EQ(std::get<1>(stack.journal().last<CHAPWire::SetSecret>()), sim::kMaskedText);

        const std::vector<Korbalux::Logging::LogMessage> messages = log.Messages();
        EXPECT_FALSE(messages.empty());
        // A log message may contain a value in the middle of other text, so this searches for
        // parts, while the journal check above compares whole arguments.
        for (const auto& [level, text] : messages) {
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
            EXPECT_EQ(text.find(chapSecret), std::string::npos) << text;
        }
    }
    // Done after the block, when the capture and the stack are gone, so that their last messages
    // still fall under the TRACE threshold.
    Korbalux::Logging::Detail::SetTreshold(threshold);
}

} // namespace
} // namespace API
