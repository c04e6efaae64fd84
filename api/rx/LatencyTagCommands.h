#pragma once

// The nine tag operations of a latency analyser, which the basic analyser
// ("Latency.Basic.*") and the tracker ("Latency.Tracker.*") send as the same
// commands of their own area: one implementation over an area's command types
// (a struct naming SetTagFormat ... GetTagPosition). Each operation sends one
// command on the analyser's connection, addressed by its id, and waits; server
// errors arrive as the connection translates them. Nothing is kept here.
//
// Wire checks: a position above kMaxTagPosition is refused (OutOfRange) before
// anything is sent; a format reply with an unknown tag type and a negative
// position reply are refused as replies that cannot be read.

#include <utility>

#include "api/frame/FrameTag.h"
#include "communication/FrameTagRecords.h"
#include "rpc/Client.h"
#include "rpc/ClientObject.h"

namespace API {

template <typename Area>
class LatencyTagCommands {
public:
    // `analyser` outlives this object (it is the analyser's own binding).
    explicit LatencyTagCommands(const Korbalux::RPC::AbstractClientObject& analyser) : fAnalyser(analyser) {}

    void SetFormat(const packet::TagFormat& format) const { Send<typename Area::SetTagFormat>(format); }
    void SetMetrics(const packet::TagMetrics& metrics) const { Send<typename Area::SetTagMetrics>(metrics); }
    void SetPosition(unsigned int position) const { Send<typename Area::SetTagPosition>(TagPositionToWire(position)); }
    void SetDefaultFormat() const { Send<typename Area::SetDefaultTagFormat>(); }
    void SetDefaultMetrics() const { Send<typename Area::SetDefaultTagMetrics>(); }
    void SetDefaultPosition() const { Send<typename Area::SetDefaultTagPosition>(); }
    packet::TagFormat GetFormat() const { return Send<typename Area::GetTagFormat>().format; }
    packet::TagMetrics GetMetrics() const { return Send<typename Area::GetTagMetrics>(); }
    unsigned int GetPosition() const { return static_cast<unsigned int>(Send<typename Area::GetTagPosition>().get()); }

private:
    template <typename Cmd, typename... Args>
    typename Cmd::result_type Send(Args&&... args) const
    {
        return fAnalyser.getClient().template send<Cmd>(fAnalyser.getRemoteId(), std::forward<Args>(args)...);
    }

    const Korbalux::RPC::AbstractClientObject& fAnalyser;
};

} // namespace API
