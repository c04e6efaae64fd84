#include "rpc/ReplyEncoding.h"

#include <vector>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "rpc/Serialization.h"

namespace Korbalux::RPC {

std::string EncodeReply(ResultCode code, const RecursiveAttribute& value) {
    return Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(code), value}));
}

std::string EncodeException(const Exception& error) { return EncodeReply(kReplyRemoteException, Pack(error)); }

std::string EncodeTechnicalError(const std::string& text) {
    Exception error(text);
    const Communication::TechnicalError names;
    for (const std::string& name : names.getTypeNames()) {
        error.addTypeName(name);
    }
    return EncodeException(error);
}

std::string EncodeFailure(const std::exception_ptr& failure) {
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

}  // namespace Korbalux::RPC
