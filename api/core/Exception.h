#pragma once

#include "api/core/RemoteException.h"

#include <concepts>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace API {

#ifndef SWIG
// A value that can become an error's info text: anything with a stream output
// operator, except another error (that must go through the copy constructor).
template <typename T>
concept InfoValue = !std::is_base_of_v<RemoteException, T> && requires(std::ostream & out, const T& value)
{
    out << value;
};

namespace Detail {

// The info text of a value: what its output operator writes, default formatting.
template <InfoValue T>
std::string ToInfoText(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Streaming a null C string is undefined behaviour; it stands for "no info".
inline std::string ToInfoText(const char* value) { return value ? std::string(value) : std::string(); }
inline std::string ToInfoText(char* value) { return ToInfoText(static_cast<const char*>(value)); }

} // namespace Detail
#endif

// The root of every error the API raises, which a script catches to handle them
// all: its text says what went wrong, with the offending value or the server's
// own words (getInfo), and getPublicName names the class to catch.
//
// Root of the API's own error classes. Carries, besides the RemoteException
// fields, the public name: the class a script is meant to catch. The code holds
// the private name when one was set after the last public name, else the public
// name; the message is always recomposed from the message table (ErrorMessages.h)
// by code and info whenever a name, the server or the info changes.
//
// A plain value, built and thrown on one thread; copies are independent.
// Nothing here throws except std::bad_alloc.
class Exception : public RemoteException {
public:
    // An error raised here rather than by a server: its server is
    // "localhost" (LocalServerName), its info `info` (empty without). A public
    // class's message is its text and the info ("Config error: bad value");
    // the root class has no text of its own, so its message is the server and
    // the info until a setter runs.
    Exception();
    explicit Exception(const std::string& info);
#ifndef SWIG
    // The info is what the value's output operator writes (a null C string
    // writes nothing). Code and public name start empty.
    template <InfoValue T>
    explicit Exception(const T& info) : Exception(Detail::ToInfoText(info))
    {
    }
#endif

    // Sets the server text the message starts with.
    void setServer(const std::string& server);
    // Sets both the public name and the code.
    void setPublicName(const std::string& name);
    // Sets the code only; the public name stays.
    void setPrivateName(const std::string& name);
    // Sets the text that follows the message (the offending value).
    void setInfo(const std::string& info);

    // The name of the public class a script catches the error as
    // ("ConfigError").
    std::string getPublicName() const;
    // The whole message: the message table's text for the error's code with
    // its info ("Config error: Server port outside 1..65535: 0").
    std::string getMessage() const;
    // The text that follows the message: the offending value, or the server's
    // own words.
    std::string getInfo() const;

protected:
    void updateMessage();

private:
    std::string publicName_;
};

} // namespace API

// Declares one concrete error class. The class names itself after its base has
// been built, so the most derived name is the one that stays: public classes set
// the public name (and with it the code), private classes only the code.
// Every class can be built without info, from a text, and from any InfoValue.
#ifdef SWIG
#define BURSTMILL_EXCEPTION_VALUE_CONSTRUCTOR(Name, Base, NameSetter)
#else
#define BURSTMILL_EXCEPTION_VALUE_CONSTRUCTOR(Name, Base, NameSetter) \
    template <::API::InfoValue T>                                     \
    explicit Name(const T& info) : Base(info)                         \
    {                                                                 \
        NameSetter(#Name);                                            \
    }
#endif

#define BURSTMILL_EXCEPTION_CLASS(Name, Base, NameSetter)                          \
    class Name : public Base {                                                     \
    public:                                                                        \
        Name() { NameSetter(#Name); }                                              \
        explicit Name(const std::string& info) : Base(info) { NameSetter(#Name); } \
        BURSTMILL_EXCEPTION_VALUE_CONSTRUCTOR(Name, Base, NameSetter)              \
    }

#define BURSTMILL_PUBLIC_EXCEPTION(Name, Base) BURSTMILL_EXCEPTION_CLASS(Name, Base, setPublicName)
#define BURSTMILL_PRIVATE_EXCEPTION(Name, Base) BURSTMILL_EXCEPTION_CLASS(Name, Base, setPrivateName)
