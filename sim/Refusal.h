#pragma once

// How a simulated server refuses a value: with the error class a real server
// raises, carrying what was refused (or what is missing) as its message, so
// that the client's error text names it ("Incomplete config: RemoteAddress",
// "Bad IPv6 address: zz"). For the classes that carry no value of their own.

#include <string>

#include "communication/Exceptions.h"

namespace sim {

template <typename Error>
class Refusal : public Error {
public:
    template <typename T>
    explicit Refusal(const T& refused) : Error(Korbalux::Communication::Detail::StreamText(refused))
    {
    }
};

} // namespace sim
