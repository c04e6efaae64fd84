#pragma once

// The requests of client_session_fuzz for the commands of one slice of the
// catalogue (ClientSessionRequests.h); included only by the files that
// instantiate a slice.

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "api/core/RefreshableResult.h"
#include "fuzz/ClientSessionRequests.h"

namespace ClientSession {

namespace Detail {

// What the batched refresh hands records to. None is ever made: the refresh runs
// with objects already gone, which it skips after reading and checking every
// record.
template <typename Cmd>
class NoResult : public API::AbstractRefreshableResult, API::RefreshableResultImpl<NoResult<Cmd>, Cmd> {
public:
    void AcceptResult(const typename Cmd::result_type&) {}
};

template <std::size_t I, std::size_t Begin, std::size_t End, typename Cmd, typename Visit>
void VisitIfInSlice(std::size_t index, Visit& visit)
{
    // Only the slice's commands are instantiated here: that is the point of slices.
    if constexpr (I >= Begin && I < End) {
        if (index == I) {
            visit.template operator()<Cmd>();
        }
    }
}

// Calls visit.template operator()<Cmd>() for the command at `index` of the
// catalogue; false when that command is not in slice Slice.
template <std::size_t Slice, typename Visit>
bool VisitInSlice(std::size_t index, Visit&& visit)
{
    constexpr std::size_t begin = SliceBegin(Slice);
    constexpr std::size_t end = SliceBegin(Slice + 1);
    if (index < begin || index >= end) {
        return false;
    }
    [&]<typename... Cmds>(Korbalux::Communication::CommandList<Cmds...>) {
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            [[maybe_unused]] const int inOrder[] = {0, (VisitIfInSlice<I, begin, end, Cmds>(index, visit), 0)...};
        }
        (std::index_sequence_for<Cmds...>{});
    }(FuzzCommands::Catalogue{});
    return true;
}

} // namespace Detail

template <std::size_t Slice>
bool SliceRequests<Slice>::call(const Korbalux::RPC::Client& client, std::size_t index)
{
    return Detail::VisitInSlice<Slice>(index,
                                       [&]<typename Cmd>() { client.do_send<Cmd>(FuzzCommands::Arguments<Cmd>()); });
}

template <std::size_t Slice>
bool SliceRequests<Slice>::start(const Korbalux::RPC::Client& client, std::size_t index, std::function<void()>& read)
{
    return Detail::VisitInSlice<Slice>(index, [&]<typename Cmd>() {
        auto pending = std::make_shared<Korbalux::RPC::Future<typename Cmd::result_type>>(
            client.do_send_async<Cmd>(FuzzCommands::Arguments<Cmd>()));
        read = [pending] { pending->get(); };
    });
}

template <std::size_t Slice>
bool SliceRequests<Slice>::refresh(const Korbalux::RPC::Client& client, std::size_t index, std::size_t objects)
{
    return Detail::VisitInSlice<Slice>(index, [&]<typename Cmd>() {
        if constexpr (Cmd::batched) {
            using Refresh = API::RefreshableResultImpl<Detail::NoResult<Cmd>, Cmd>;
            typename Refresh::BatchType batch;
            for (std::size_t n = 0; n < objects; ++n) {
                batch.ids.emplace_back(static_cast<long long>(n + 1));
                std::apply([](auto&... lists) { (lists.emplace_back(), ...); }, batch.restLists);
            }
            typename Refresh::AsyncResult pending(
                std::vector<API::HeldResult>(objects),
                client.do_send_async<typename Refresh::BatchType>(std::move(batch).arguments()));
            pending.AcceptResults();
        }
    });
}

} // namespace ClientSession
