#pragma once

// Decoding of a reply payload into the result of its request, on the thread that
// waits for it. Included by rpc/Client.h; include that header, not this one.
//
// A reply that cannot be decoded is a fault of the peer, not of the caller, and
// the caller learns which request it was: every such reply (bytes that are no
// message, a tree that is not LIST[INT32 code, value], a value of the wrong kinds
// or counts for the result type, an unreadable remote exception or one that names
// no class, a code other than 100 and 101) becomes ClientErrors::MalformedReply
// naming the command, and goes through the request's mapper like every other
// error of the request. The connection stays usable; only that call fails.
// A reply whose result is an object id must hold one.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "rpc/Client.h"
#include "rpc/RecordDecoding.h"
#include "rpc/ReplyBound.h"
#include "rpc/WireEnum.h"

namespace Korbalux::RPC {

namespace Detail {

// The reply's code and value. Throws MalformedReply for a payload that is no
// message or a tree that is not a LIST of an INT32 code and a value.
std::pair<ResultCode, RecursiveAttribute> ReadReply(const std::string& command, const std::string& payload);

// The remote exception carried by a code-101 reply. Throws MalformedReply when
// its record cannot be read or names no class.
Exception ReadRemoteException(const std::string& command, const RecursiveAttribute& value);

// The MalformedReply for a result value that the reader of its type refused with
// `error`; says what kind of fault that was, never how the reader is built.
ClientErrors::MalformedReply UnreadableResult(const std::string& command, const std::exception& error);

} // namespace Detail

// Decodes the reply of `command`:
//   code 100  the value read as T (nothing for void);
//   code 101  the remote exception;
//   a reply that cannot be decoded: ClientErrors::MalformedReply, or its
//             refinement ClientErrors::BadResultCode for an unknown code.
// All of these go through `mapper`. Two errors pass unmapped: a RangedValue
// outside its range (Communication::InvalidConfig: the reply was read, its value
// is refused) and std::bad_alloc.
//
// Results of the shapes rpc/RecordDecoding.h reads are read straight from the
// bytes when the reply is in the encoder's own form, with the same outcome.
//
// `Carried`, when not void, is the wire enumeration whose number a plain
// integer result holds (Communication::Carries): a number it does not list is
// refused as malformed, as a value read as the enumeration itself is.
//
// `bound`, when given, is counted on the bytes first (rpc/ReplyBound.h): a
// success reply beyond it is refused as malformed before anything of it is
// decoded.
template <typename T, typename Carried = void>
T DecodeReply(const std::string& command, const std::string& payload, const ExceptionMapper& mapper,
              const ReplyListBound* bound = nullptr)
{
    if (bound != nullptr) {
        if (std::optional<std::string> problem = ReplyBoundProblem(payload, *bound)) {
            try {
                throw ClientErrors::MalformedReply(command, *problem);
            } catch (...) {
                Detail::RethrowMapped(mapper);
            }
        }
    }
    if constexpr (!std::is_void_v<Carried>) {
        T result = DecodeReply<T>(command, payload, mapper);
        if (std::optional<std::string> problem = UnknownWireValueProblem<Carried>(result)) {
            try {
                throw ClientErrors::MalformedReply(command, *problem);
            } catch (...) {
                Detail::RethrowMapped(mapper);
            }
        }
        return result;
    }
    if constexpr (Canonical::Readable<T>) {
        if (std::optional<T> direct = Canonical::TryDecodeSuccess<T>(payload, Client::kResultSuccess)) {
            return std::move(*direct);
        }
    }
    std::pair<ResultCode, RecursiveAttribute> reply;
    try {
        reply = Detail::ReadReply(command, payload);
        if (reply.first == Client::kResultRemoteException) {
            throw Detail::ReadRemoteException(command, reply.second);
        }
        if (reply.first != Client::kResultSuccess) {
            throw Client::BadResultCode(command, reply.first);
        }
    } catch (...) {
        Detail::RethrowMapped(mapper);
    }
    if constexpr (std::is_void_v<T>) {
        return;
    } else {
        T result{};
        try {
            Unpack(reply.second, result);
        } catch (const Exception&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const UnknownWireValue& unknown) {
            try {
                throw ClientErrors::MalformedReply(command, unknown.what());
            } catch (...) {
                Detail::RethrowMapped(mapper);
            }
        } catch (const std::exception& error) {
            try {
                throw Detail::UnreadableResult(command, error);
            } catch (...) {
                Detail::RethrowMapped(mapper);
            }
        }
        if constexpr (std::is_same_v<T, RemoteId>) {
            // A value of another kind (an empty list) leaves the id empty, and
            // an empty id cannot address the object it should name.
            if (!result.isInt64() && !result.isString()) {
                try {
                    throw ClientErrors::MalformedReply(command, "unreadable result: no object id");
                } catch (...) {
                    Detail::RethrowMapped(mapper);
                }
            }
        }
        return result;
    }
}

// Handed over as it came, whatever it holds (its bound too: whoever reads it
// applies that); read later with the same mapper.
template <>
inline UndecodedReply DecodeReply<UndecodedReply>(const std::string& command, const std::string& payload,
                                                  const ExceptionMapper& mapper, const ReplyListBound*)
{
    return UndecodedReply{command, payload, mapper};
}

template <typename T>
T Client::deserialize_maybe_result(const std::string& command, const std::string& payload) const
{
    return DecodeReply<T>(command, payload, currentMapper());
}

} // namespace Korbalux::RPC
