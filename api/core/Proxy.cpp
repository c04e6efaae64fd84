#include "api/core/Proxy.h"

namespace proxy {

namespace Detail {

void ThrowSubjectIsNull() { throw std::logic_error("Proxy Subject is null."); }

} // namespace Detail

Subject::Subject() : fLiveness(std::make_shared<Detail::Liveness>()) {}

// Also covers objects whose class never derived from Proxiable<T> itself: their
// proxies fall null at the very end of destruction.
Subject::~Subject() { Revoke(); }

void Subject::Revoke() noexcept { fLiveness->alive.store(false, std::memory_order_release); }

} // namespace proxy
