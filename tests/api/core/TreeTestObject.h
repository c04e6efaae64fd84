#pragma once

// A configurable API object for tests of the object tree, and a capture of the
// maker logger. Everything an object does to its life cycle is written to a
// journal shared by the objects of one test, so a test can assert the order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "api/core/Proxy.h"
#include "common/Logger.h"

namespace API::Testing {

using Journal = std::vector<std::string>;

class TreeTestObject : public AbstractObject, public proxy::Proxiable<TreeTestObject> {
public:
    TreeTestObject(AbstractObject* parent, const std::string& name, Journal* journal = nullptr)
        : AbstractObject(parent, name), fName(name), fJournal(journal)
    {
    }
    ~TreeTestObject() override { Record("delete " + fName); }

    bool Initialize() override
    {
        Record("initialize " + fName);
        if (onInitialize) {
            onInitialize();
        }
        return AbstractObject::Initialize();
    }

    // Drops the children first, as every parent does.
    bool Finalize() override
    {
        children.clear();
        Record("finalize " + fName);
        if (onFinalize) {
            onFinalize();
        }
        return AbstractObject::Finalize();
    }

    void RefreshImpl() override
    {
        Record("refresh " + fName);
        if (onRefresh) {
            onRefresh();
        }
    }

    TreeTestObject* AddChild(const std::string& name)
    {
        children.push_back(MakeChildObject<TreeTestObject>(this, name, fJournal));
        return children.back().Get();
    }

    std::uint64_t Id() const { return ObjectIdGet(); }

    // The table `describedBy` points to, when set; none otherwise.
    const AttributeTable& DescriptionAttributes() const override
    {
        return describedBy ? *describedBy : AbstractObject::DescriptionAttributes();
    }

    std::vector<ChildObject<TreeTestObject>> children;
    std::function<void()> onInitialize;
    std::function<void()> onFinalize;
    std::function<void()> onRefresh;
    const AttributeTable* describedBy = nullptr;

private:
    void Record(const std::string& entry)
    {
        if (fJournal) {
            fJournal->push_back(entry);
        }
    }

    std::string fName;
    Journal* fJournal;
};

// Collects what the process-wide maker logger passes on while it lives, with
// the threshold given; restores the defaults afterwards.
class LogCapture {
public:
    explicit LogCapture(Korbalux::Logging::LogLevel threshold)
    {
        auto& logger = Korbalux::Logging::Logger::Instance();
        logger.setTreshold(threshold);
        logger.setFlushFunction([this](const Korbalux::Logging::LogMessage& message) { messages.push_back(message); });
    }
    ~LogCapture()
    {
        auto& logger = Korbalux::Logging::Logger::Instance();
        logger.setTreshold(Korbalux::Logging::WARNING);
        logger.setFlushFunction(Korbalux::Logging::FlushFunction());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Korbalux::Logging::LogMessage> messages;
};

} // namespace API::Testing
