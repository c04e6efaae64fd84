/*
 * Supplies the two argument checks shared by stream-wide size modifiers: one tests a frame size
 * against the port, the other a setting against the 32-bit range.
 */
#include "api/stream/SizeModifier.h"

#include "api/core/PrivateExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/stream/Stream.h"

namespace API {

namespace {

// The smallest Ethernet frame without its CRC.
constexpr long long kSmallestFrameBytes = 60;

} // namespace

SizeModifier::SizeModifier(Stream& stream, const std::string& objectName, ModifierType type)
    : AbstractModifier(stream, objectName, type)
{
}

bool SizeModifier::Initialize() { return AbstractModifier::Initialize(); }

bool SizeModifier::Finalize() { return AbstractModifier::Finalize(); }

void SizeModifier::checkSize(long long size) const
{
    // Tested first because it needs no request: 59 throws here, while 60 goes on to the port's
    // limit.
    if (size < kSmallestFrameBytes) {
        throw PrivateExceptions::FrameTooSmall(size);
    }
    if (size > static_cast<long long>(GetBurstmillStream()->PortGet()->MDLMaximumGet())) {
        throw PrivateExceptions::FrameSizeExceedsMDL(size);
    }
}

void SizeModifier::checkRange(long long value)
{
    // Both ends are allowed: 2147483647 passes and 2147483648 throws.
    if (value < kSmallestValue || value > kLargestValue) {
        throw PrivateExceptions::OutOfRange(value);
    }
}

} // namespace API
