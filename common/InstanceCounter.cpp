#include "common/InstanceCounter.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <typeinfo>
#include <vector>

#include "common/Demangle.h"

namespace API {

namespace {

// The newest registered object. A plain pointer, constant-initialised and never
// destroyed: objects owned by other statics may be torn down after the report,
// in any order, and must still find a valid registry.
constinit const CountedInstance* sNewest = nullptr;

std::string TypeNameOf(const CountedInstance& instance)
{
    const char* name = typeid(instance).name();
    // The raw name of a type with internal linkage may carry a leading '*'.
    if (*name == '*') {
        ++name;
    }
    return Demangle(name);
}

} // namespace

LeakChecker& LeakChecker::Instance()
{
    static LeakChecker instance;
    return instance;
}

void LeakChecker::Push(const CountedInstance* instance)
{
    if (!instance->IsRegistered()) {
        instance->Register();
    }
}

void LeakChecker::Pop(const CountedInstance* instance)
{
    for (const CountedInstance* live = sNewest; live; live = live->fPrevious) {
        if (live == instance) {
            live->Unregister();
            return;
        }
    }
}

void LeakChecker::ReportLeaks() const
{
    std::vector<const CountedInstance*> instances;
    for (const CountedInstance* live = sNewest; live; live = live->fPrevious) {
        instances.push_back(live);
    }
    if (instances.empty()) {
        return;
    }
    std::sort(instances.begin(), instances.end());
    std::cerr << std::endl;
    std::cerr << "*** Leaks detected! ***" << std::endl;
    for (const CountedInstance* instance : instances) {
        std::cerr << static_cast<const void*>(instance) << " " << TypeNameOf(*instance) << std::endl;
    }
    std::cerr << std::endl;
}

LeakChecker::~LeakChecker()
{
    try {
        ReportLeaks();
    } catch (const std::exception&) {
        // Nothing sensible is left to do with a failed report at exit.
    } catch (...) {
        std::terminate();
    }
}

CountedInstance::CountedInstance()
{
    // The checker is complete before the first counted object is, so a static
    // that is itself a counted object is destroyed before the report runs.
    LeakChecker::Instance();
    Register();
}

CountedInstance::CountedInstance(const CountedInstance&) : CountedInstance() {}

CountedInstance::~CountedInstance()
{
    if (IsRegistered()) {
        Unregister();
    }
}

bool CountedInstance::IsRegistered() const noexcept
{
    return fPrevious != nullptr || fNext != nullptr || sNewest == this;
}

void CountedInstance::Register() const noexcept
{
    fPrevious = sNewest;
    fNext = nullptr;
    if (sNewest) {
        sNewest->fNext = this;
    }
    sNewest = this;
}

void CountedInstance::Unregister() const noexcept
{
    if (fPrevious) {
        fPrevious->fNext = fNext;
    }
    if (fNext) {
        fNext->fPrevious = fPrevious;
    } else {
        sNewest = fPrevious;
    }
    fPrevious = nullptr;
    fNext = nullptr;
}

} // namespace API
