#include "api/http/PatientPoll.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "rpc/ReplyWait.h"

namespace API::Detail {

void SleepInterruptibly(long long ns)
{
    constexpr long long sliceNs = static_cast<long long>(Korbalux::RPC::kInterruptionSliceMs) * 1000000;
    while (ns > 0) {
        if (Korbalux::RPC::InterruptionRequested()) {
            throw Korbalux::RPC::WaitInterrupted();
        }
        const long long slice = std::min(ns, sliceNs);
        std::this_thread::sleep_for(std::chrono::nanoseconds(slice));
        ns -= slice;
    }
    if (Korbalux::RPC::InterruptionRequested()) {
        throw Korbalux::RPC::WaitInterrupted();
    }
}

} // namespace API::Detail
