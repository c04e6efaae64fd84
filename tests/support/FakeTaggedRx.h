#pragma once

// A tagged receiver whose filter and tag settings live in memory, for tests of
// what the receive bases and the receive tag do without a server. Every call is
// recorded by name ("FilterSet:<text>" for the filter); `refuse` makes every
// tag operation throw after recording, `refuseFilter` the filter.

#include <string>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/frame/FrameTagType.h"
#include "api/rx/TaggedRx.h"

namespace API::Testing {

class FakeTaggedRx : public TaggedRx {
public:
    explicit FakeTaggedRx(AbstractObject& parent, FrameTagType type = FrameTagType::TimeStamp)
        : TaggedRx(parent, "FakeTaggedRx", type)
    {
    }
    bool Initialize() override { return TaggedRx::Initialize(); }
    bool Finalize() override { return TaggedRx::Finalize(); }

    void FilterSet(const std::string& text) override
    {
        calls.push_back("FilterSet:" + text);
        if (refuseFilter) {
            throw PrivateExceptions::BadFilter(text);
        }
        filter = text;
    }
    std::string FilterGet() const override { return filter; }

    void SetTagFormat(const packet::TagFormat& value) override
    {
        record("SetTagFormat");
        format = value;
    }
    void SetTagMetrics(const packet::TagMetrics& value) override
    {
        record("SetTagMetrics");
        metrics = value;
    }
    void SetTagPosition(unsigned int value) override
    {
        record("SetTagPosition");
        position = value;
    }
    void SetDefaultTagFormat() override
    {
        record("SetDefaultTagFormat");
        format = {packet::TimeStamp, 0};
    }
    void SetDefaultTagMetrics() override
    {
        record("SetDefaultTagMetrics");
        metrics = {4, 1};
    }
    void SetDefaultTagPosition() override
    {
        record("SetDefaultTagPosition");
        position = 0;
    }
    packet::TagFormat GetTagFormat() const override
    {
        record("GetTagFormat");
        return format;
    }
    packet::TagMetrics GetTagMetrics() const override
    {
        record("GetTagMetrics");
        return metrics;
    }
    unsigned int GetTagPosition() const override
    {
        record("GetTagPosition");
        return position;
    }

    // The calls since the last Calls(), oldest first.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> seen = std::move(calls);
        calls.clear();
        return seen;
    }

    std::string filter = "unset";
    packet::TagFormat format{packet::TimeStamp, 2};
    packet::TagMetrics metrics{10, 2};
    unsigned int position = 20;
    bool refuse = false;
    bool refuseFilter = false;

private:
    void record(const char* call) const
    {
        calls.push_back(call);
        if (refuse) {
            throw PrivateExceptions::InvalidConfig("refused");
        }
    }
    mutable std::vector<std::string> calls;
};

} // namespace API::Testing
