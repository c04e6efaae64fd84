#include "api/tcp/TCPConnectionState.h"

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

constexpr Detail::EnumName<TCPConnectionState> kStateNames[] = {
    {TCPConnectionState::CLOSED, "CLOSED"},
    {TCPConnectionState::LISTEN, "LISTEN"},
    {TCPConnectionState::SYN_RECEIVED, "SYN_RECEIVED"},
    {TCPConnectionState::SYN_SENT, "SYN_SENT"},
    {TCPConnectionState::ESTABLISHED, "ESTABLISHED"},
    {TCPConnectionState::FIN_WAIT_1, "FIN_WAIT_1"},
    {TCPConnectionState::FIN_WAIT_2, "FIN_WAIT_2"},
    {TCPConnectionState::CLOSING, "CLOSING"},
    {TCPConnectionState::CLOSE_WAIT, "CLOSE_WAIT"},
    {TCPConnectionState::LAST_ACK, "LAST_ACK"},
    {TCPConnectionState::TIME_WAIT, "TIME_WAIT"},
};

} // namespace

std::string ConvertTCPConnectionStateToString(TCPConnectionState state)
{
    return Detail::EnumToName(kStateNames, state);
}

std::ostream& operator<<(std::ostream& out, TCPConnectionState state)
{
    return out << ConvertTCPConnectionStateToString(state);
}

TCPConnectionState ParseTCPConnectionStateFromString(const std::string& text)
{
    if (const auto found = Detail::FindEnumValue(kStateNames, text)) {
        return *found;
    }
    throw PrivateExceptions::ParseEnumException(text);
}

} // namespace API
