// The port's child families: one list each, the same three operations.

#include "api/port/BurstmillPort.h"

#include "api/port/BurstmillPortImpl.h"
#include "api/stream/Stream.h"

namespace API {

Stream* BurstmillPort::TxStreamAdd() { return fImpl->streams.Add(*this); }
std::vector<Stream*> BurstmillPort::TxStreamGet() { return fImpl->streams.Get(); }
void BurstmillPort::TxStreamRemove(Stream& stream) { fImpl->streams.Remove(stream); }

} // namespace API
