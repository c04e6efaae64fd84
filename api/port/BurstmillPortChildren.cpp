// The port's child families: one list each, the same three operations.

#include "api/port/BurstmillPort.h"

#include "api/port/BurstmillPortImpl.h"
#include "api/stream/Stream.h"

namespace API {

Stream* BurstmillPort::TxStreamAdd() { return impl_->streams.Add(*this); }
std::vector<Stream*> BurstmillPort::TxStreamGet() { return impl_->streams.Get(); }
void BurstmillPort::TxStreamRemove(Stream& stream) { impl_->streams.Remove(stream); }

} // namespace API
