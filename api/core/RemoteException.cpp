/*
 * Builds an error's texts once, at construction, so that what() only hands out a pointer into the
 * stored message. Both constructors join their parts through CreateExceptionString. Nothing
 * recomputes message_ later, so a derived class that rewrites a part must rebuild it too.
 */
#include "api/core/RemoteException.h"

namespace {

// The standard base's own text never reaches a caller (what() is overridden);
// it only names the family for anything that slices down to std::runtime_error.
constexpr char BaseText[] = "RemoteException";
constexpr char FieldSeparator = '\t';

} // namespace

RemoteException::RemoteException(const std::string& server, const std::string& text)
    : std::runtime_error(BaseText), server_(server), code_(text)
{
    // "E1\tport 3\tbusy" gives code "E1" and info "port 3\tbusy"; without a TAB the whole text
    // stays the code, as initialized above.
    const auto tab = text.find(FieldSeparator);
    if (tab != std::string::npos) {
        code_ = text.substr(0, tab);
        additionalInfo_ = text.substr(tab + 1);
    }
    message_ = CreateExceptionString(server_, code_, additionalInfo_);
}

RemoteException::RemoteException(const std::string& server, const std::string& code, const std::string& info)
    : std::runtime_error(BaseText),
      server_(server),
      code_(code),
      additionalInfo_(info),
      message_(CreateExceptionString(server, code, info))
{
}

std::string RemoteException::CreateExceptionString(const std::string& server, const std::string& code,
                                                   const std::string& info)
{
    std::string text = server;
    // Server "h" with an empty code and info "x" gives "h\tx", the same text as code "x" without
    // info.
    if (!code.empty()) {
        text += FieldSeparator;
        text += code;
    }
    if (!info.empty()) {
        text += FieldSeparator;
        text += info;
    }
    return text;
}

const char* RemoteException::what() const noexcept { return message_.c_str(); }

const std::string& RemoteException::GetServer() const noexcept { return server_; }
const std::string& RemoteException::GetCode() const noexcept { return code_; }
const std::string& RemoteException::GetAdditionalInfo() const noexcept { return additionalInfo_; }
