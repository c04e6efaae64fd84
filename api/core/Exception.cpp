#include "api/core/Exception.h"

#include "api/core/ErrorMessages.h"

namespace API {

// The bare root keeps RemoteException's composed text: only a name gives the
// message table a key, and every concrete class sets one in its constructor.
Exception::Exception() : RemoteException(LocalServerName, std::string()) {}

Exception::Exception(const std::string& info) : RemoteException(LocalServerName, std::string(), info) {}

void Exception::setServer(const std::string& server)
{
    server_ = server;
    updateMessage();
}

void Exception::setPublicName(const std::string& name)
{
    publicName_ = name;
    code_ = name;
    updateMessage();
}

void Exception::setPrivateName(const std::string& name)
{
    code_ = name;
    updateMessage();
}

void Exception::setInfo(const std::string& info)
{
    additionalInfo_ = info;
    updateMessage();
}

std::string Exception::getPublicName() const { return publicName_; }
std::string Exception::getMessage() const { return message_; }
std::string Exception::getInfo() const { return additionalInfo_; }

void Exception::updateMessage() { message_ = GetErrorMessage(GetCode(), GetAdditionalInfo()); }

} // namespace API
