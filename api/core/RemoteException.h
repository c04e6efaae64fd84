#pragma once

#include <stdexcept>
#include <string>

namespace API {

// Server text of every error raised inside the library. Translated server errors
// replace it with the real host through API::Exception::setServer. Fixed on
// purpose: looking up the machine's name would make messages depend on where a
// script runs and could block on a broken resolver.
inline constexpr char LocalServerName[] = "localhost";

} // namespace API

// Root of every error the API raises: where it belongs (server), what kind it is
// (code), a free detail (additional info) and the finished one-line text that
// what() returns. A plain value: copies are independent, nothing is shared.
//
// Derived classes own the four fields as much as this class does: API::Exception
// rewrites code, info and message after construction, so they are protected.
class RemoteException : public std::runtime_error {
public:
    // `text` is a code alone, or a code, one TAB and the additional info; only the
    // first TAB splits, so the info may contain further TABs.
    RemoteException(const std::string& server, const std::string& text);
    RemoteException(const std::string& server, const std::string& code, const std::string& info);

    // Server, then TAB and code when the code is not empty, then TAB and info when
    // the info is not empty. An empty part leaves no mark.
    static std::string CreateExceptionString(const std::string& server, const std::string& code,
                                             const std::string& info);

    // Valid while this object lives and its message is not rewritten.
    const char* what() const noexcept override;

    const std::string& GetServer() const noexcept;
    const std::string& GetCode() const noexcept;
    const std::string& GetAdditionalInfo() const noexcept;

protected:
    std::string server_;
    std::string code_;
    std::string additionalInfo_;
    std::string message_;
};
