#include "rpc/ReplyEncoding.h"

#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/Serialization.h"

namespace Korbalux::RPC {

std::string EncodeReply(ResultCode code, const RecursiveAttribute& value)
{
    // Nodes are immutable and their counts atomic: the usual codes are packed
    // once for every reply of every thread.
    static const RecursiveAttribute kSuccess = Pack(kReplySuccess);
    static const RecursiveAttribute kRemoteException = Pack(kReplyRemoteException);
    const RecursiveAttribute packedCode = code == kReplySuccess           ? kSuccess
                                          : code == kReplyRemoteException ? kRemoteException
                                                                          : Pack(code);
    return Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{packedCode, value}));
}

std::string EncodeException(const Exception& error) { return EncodeReply(kReplyRemoteException, Pack(error)); }

std::string EncodeTechnicalError(const std::string& text)
{
    // The name list of Communication::TechnicalError, spelled out: the error
    // classes live a layer above this one.
    Exception error(text);
    error.addTypeName("TechnicalError");
    return EncodeException(error);
}

std::string EncodeFailure(const std::exception_ptr& failure)
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const ResultCodeReply& reply) {
            return EncodeReply(reply.code(), reply.value());
        } catch (const Exception& error) {
            if (error.getTypeNames().empty()) {
                return EncodeTechnicalError(error.getMessage());
            }
            return EncodeException(error);
        }
    } catch (const std::exception& error) {
        return EncodeTechnicalError(error.what());
    } catch (...) {
        return EncodeTechnicalError("Unknown exception");
    }
}

} // namespace Korbalux::RPC
