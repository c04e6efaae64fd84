#pragma once

#include <boost/asio.hpp>

#include <cstdint>

namespace BurstmillTesting {

// A port that nothing listens on: bound, then closed, so connecting is refused
// (and never reaches a real server of the machine).
inline std::uint16_t ClosedPort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

} // namespace BurstmillTesting
