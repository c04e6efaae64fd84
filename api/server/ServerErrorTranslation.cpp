#include "api/server/ServerErrorTranslation.h"

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "common/Logger.h"
#include "communication/Exceptions.h"

namespace API {

namespace {

using Thrower = void (*)(const std::string& info, const std::string& server);

template <typename A>
[[noreturn]] void Throw(const std::string& info, const std::string& server)
{
    A error(info);
    error.setServer(server);
    throw error;
}

// Resolves an unqualified server error name to the API class of the same name,
// public or private: the two namespaces share no name.
namespace Lookup {
using namespace ::API;
using namespace ::API::PrivateExceptions;

template <typename Remote>
std::string KeyOf()
{
    // The key is what the server sends last for this class: its own name.
    return Remote().getTypeNames().back();
}

std::map<std::string, Thrower> BuildTable()
{
    std::map<std::string, Thrower> table;
#define BURSTMILL_TRANSLATION_ENTRY(Name, Parent, Form) table[KeyOf<Korbalux::Communication::Name>()] = &Throw<Name>;
    KORBALUX_COMMUNICATION_EXCEPTIONS(BURSTMILL_TRANSLATION_ENTRY)
#undef BURSTMILL_TRANSLATION_ENTRY
    return table;
}
} // namespace Lookup

// Built once for the process: the same for every connection, read-only after.
const std::map<std::string, Thrower>& SameNameTable()
{
    static const std::map<std::string, Thrower> table = Lookup::BuildTable();
    return table;
}

const std::string& ConnectionErrorKey()
{
    static const std::string key = Korbalux::RPC::Client::ConnectionError("", 0).getTypeNames().back();
    return key;
}

const std::string& MalformedReplyKey()
{
    static const std::string key = Korbalux::RPC::ClientErrors::MalformedReply("", "").getTypeNames().back();
    return key;
}

} // namespace

ServerErrorTranslation::ServerErrorTranslation(std::string host, Peer peer) : host_(std::move(host)), peer_(peer) {}

void ServerErrorTranslation::Rethrow(const Korbalux::RPC::Exception& error) const
{
    const std::vector<std::string>& names = error.getTypeNames();
    const std::map<std::string, Thrower>& table = SameNameTable();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (*name == ConnectionErrorKey()) {
            if (peer_ == Peer::Hubstead) {
                Throw<HubsteadUnreachable>(error.getMessage(), host_);
            }
            Throw<BurstmillServerUnreachable>(error.getMessage(), host_);
        }
        if (*name == MalformedReplyKey()) {
            // The message names the command and the fault; the caller did nothing wrong.
            Throw<TechnicalError>(error.getMessage(), host_);
        }
        if (const auto entry = table.find(*name); entry != table.end()) {
            entry->second(error.getMessage(), host_);
        }
    }

    // An error rebuilt from a reply that named no class has no name to report.
    const std::string lastName = names.empty() ? std::string() : names.back();
    namespace Log = Korbalux::Logging;
    if (Log::Detail::IsAllowed(Log::WARNING)) {
        Log::Detail::LogHelper helper(Log::WARNING);
        helper.ss() << "No exception dispatcher for name=" << Log::EscapeForLog(lastName)
                    << " value=" << Log::EscapeForLog(error.getMessage());
    }
    Throw<TechnicalError>(lastName + " (" + error.getMessage() + ")", host_);
}

Korbalux::RPC::ExceptionMapper ServerErrorTranslation::MakeMapper(
    std::shared_ptr<const ServerErrorTranslation> translation)
{
    return [translation = std::move(translation)]() {
        try {
            throw;
        } catch (const Korbalux::RPC::Exception& error) {
            translation->Rethrow(error);
        }
    };
}

} // namespace API
