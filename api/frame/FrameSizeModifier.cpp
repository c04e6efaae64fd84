/*
 * Gives the concrete size modifiers their size check, their error reporting and a result snapshot
 * made on demand. A subclass runs checkSize on both sizes, then passes its request to sendSizes.
 * Client, remote id and history come from the frame, so the snapshot, which has this object as its
 * owner, works through the frame's connection.
 */
#include "api/frame/FrameSizeModifier.h"

#include <algorithm>
#include <string>

#include "api/core/ExceptionInfo.h"
#include "api/core/PrivateExceptions.h"
#include "api/frame/Frame.h"
#include "api/results/FrameResultHistory.h"
#include "api/port/BurstmillPort.h"
#include "api/results/FrameSizeModifierResultSnapshot.h"
#include "api/stream/Stream.h"

namespace API {

FrameSizeModifier::FrameSizeModifier(Frame& frame, const char* objectName)
    : AbstractObject(static_cast<AbstractObject&>(frame), objectName), fFrame(frame)
{
}

Frame* FrameSizeModifier::FrameGet() { return &fFrame; }

const Frame* FrameSizeModifier::FrameGet() const { return &fFrame; }

FrameSizeModifierResultSnapshot* FrameSizeModifier::ResultGet()
{
    return fResult.Get([this] { return MakeChildObject<FrameSizeModifierResultSnapshot>(*this); });
}

AbstractObject& FrameSizeModifier::NodeGet() { return *this; }

Korbalux::RPC::Client& FrameSizeModifier::getClient() const { return fFrame.getClient(); }

const Korbalux::RPC::RemoteId& FrameSizeModifier::getRemoteId() const { return fFrame.getRemoteId(); }

const SampledHistory* FrameSizeModifier::SampledHistoryGet() { return fFrame.ResultHistoryGet(); }

void FrameSizeModifier::ResultClear()
{
    // TryGet rather than ResultGet, so that clearing does not create and refresh a snapshot merely
    // to empty it.
    if (FrameSizeModifierResultSnapshot* snapshot = fResult.TryGet()) {
        snapshot->Clear();
    }
}

void FrameSizeModifier::checkSize(long long size) const
{
    if (size < DEFAULT_MIN_SIZE) {
        throw PrivateExceptions::FrameTooSmall(size);
    }
    // The interface's limit, not the MDL configured on the port.
    const unsigned int limit = fFrame.StreamGet()->PortGet()->MDLMaximumGet();
    // Both ends are allowed: with a limit of 1514, sizes 60 and 1514 pass, while 59 and 1515
    // throw.
    if (size > static_cast<long long>(limit)) {
        throw PrivateExceptions::FrameSizeExceedsMDL(size);
    }
}

void FrameSizeModifier::sendSizes(long long minimum, long long maximum, const std::function<void()>& send) const
{
    // The smaller and larger size are worked out here because the two arguments may come in either
    // order: for a minimum of 2000 and a maximum of 100, FrameTooSmall reports 100 and
    // FrameSizeExceedsMDL 2000.
    WithRefusedValue<PrivateExceptions::FrameTooSmall>(std::to_string(std::min(minimum, maximum)), [&] {
        WithRefusedValue<PrivateExceptions::FrameSizeExceedsMDL>(std::to_string(std::max(minimum, maximum)), send);
    });
}

bool FrameSizeModifier::Initialize() { return AbstractObject::Initialize(); }

bool FrameSizeModifier::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
