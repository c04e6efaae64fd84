#include "common/InstanceCounter.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <set>
#include <typeinfo>

#include "common/Demangle.h"

namespace API {

namespace {

using Registry = std::set<const CountedInstance*>;

// Deliberately never destroyed: objects owned by other statics may be torn
// down after the report, in any order, and must still find a valid registry.
Registry& Instances()
{
    static auto* instances = new Registry;
    return *instances;
}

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

void LeakChecker::Push(const CountedInstance* instance) { Instances().insert(instance); }

void LeakChecker::Pop(const CountedInstance* instance) { Instances().erase(instance); }

void LeakChecker::ReportLeaks() const
{
    const Registry& instances = Instances();
    if (instances.empty()) {
        return;
    }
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
    LeakChecker::Push(this);
}

CountedInstance::CountedInstance(const CountedInstance&) : CountedInstance() {}

CountedInstance::~CountedInstance() { LeakChecker::Pop(this); }

} // namespace API
