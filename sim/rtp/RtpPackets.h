#pragma once

// The bytes of the simulated RTP packets: the frame templates the runs of a
// sending session carry (Ethernet, IPv4 or IPv6, UDP and RTP headers around a
// payload block) and what the receiving side reads of a frame's headers; and
// which port of a segment an address leads to.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "communication/RTPRecords.h"

namespace sim {

class ObjectTable;
class PortObject;
class RtpSessionObject;
struct RtpSendPlan;

} // namespace sim

namespace sim::rtp {

// Header sizes in bytes: UDP, and RTP without contributing sources.
inline constexpr std::size_t kUdpHeader = 8;
inline constexpr std::size_t kRtpHeader = 12;

// The big-endian field at byte `at` of `bytes`, which must hold it.
std::uint32_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// The port on `sender`'s segment, other than it, that holds `address` (an IPv4
// or IPv6 text); the first made when several do, nullptr when none does.
const PortObject* HolderOf(const ObjectTable& objects, const PortObject& sender, const std::string& address);

// Ethernet, IP and UDP headers around one RTP packet of `block` from `sender`
// to `receiver` (nullptr: no destination MAC yet); the sequence number,
// timestamp and SSRC fields are those of `plan`'s first packet. At least 60
// bytes, without CRC.
std::vector<std::uint8_t> PacketTemplate(const ObjectTable& objects, const RtpSessionObject& session,
                                         const PortObject& sender, const PortObject* receiver,
                                         const Korbalux::Communication::RTP::PayloadBlock& block,
                                         const RtpSendPlan& plan);

// The address `sender` sends to `destination` (an IPv4 or IPv6 text) from:
// its IPv4 address, or its first IPv6 address (else its link-local one); the
// unspecified address of the family when it has no such layer 3.
std::string SourceAddressFor(const ObjectTable& objects, const PortObject& sender, const std::string& destination);

// Bytes of the largest frame `session` sends with these blocks (without CRC).
long long LargestFrame(const RtpSessionObject& session,
                       const std::vector<Korbalux::Communication::RTP::PayloadBlock>& blocks);

// Where the UDP header of a received frame starts, when it is a UDP packet
// to `port`'s address and `localPort`; nothing otherwise.
std::optional<std::size_t> UdpTo(const ObjectTable& objects, const PortObject& port, std::int32_t localPort,
                                 const std::vector<std::uint8_t>& bytes);

// Where the payload of the RTP packet behind the UDP header at `udp` lies,
// from `first` to before `second` (byte offsets into `bytes`): after the RTP
// header and its contributing sources, before the padding, within the frame.
// The frame holds at least both headers.
std::pair<std::size_t, std::size_t> PayloadOf(const std::vector<std::uint8_t>& bytes, std::size_t udp);

// What the RTP packet at byte `rtp` of a frame tells of itself: its header
// fields, SSRC and the payload at `payload` (as PayloadOf finds it). The
// sequence number, timestamp and arrival are the caller's to fill in: a
// frame template carries those of its run's first packet.
Korbalux::Communication::RTP::PacketInfo PacketInfoOf(const std::vector<std::uint8_t>& bytes, std::size_t rtp,
                                                      std::pair<std::size_t, std::size_t> payload);

} // namespace sim::rtp
