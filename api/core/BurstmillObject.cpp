#include "api/core/BurstmillObject.h"

#include <atomic>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "api/core/DescriptionPrinter.h"

namespace API {

namespace {

// Unsigned and 64 bits wide: it never overflows in practice, and if it ever did
// it would wrap instead of being undefined.
std::atomic<std::uint64_t> sObjectId{0};

} // namespace

// The id is the last member to be built, so a construction that failed in a
// base consumed none.
AbstractObject::AbstractObject(AbstractObject* parent, const std::string& objectName)
    : MetaData(parent, objectName), fObjectId(sObjectId.fetch_add(1, std::memory_order_relaxed))
{
}

AbstractObject::AbstractObject(AbstractObject& parent, const std::string& objectName)
    : AbstractObject(&parent, objectName)
{
}

AbstractObject::~AbstractObject() = default;

bool AbstractObject::Initialize() { return true; }

bool AbstractObject::Finalize() { return true; }

void AbstractObject::RefreshImpl() {}

void AbstractObject::Refresh()
{
    // A child's refresh may add or destroy children of this object, so the walk
    // follows a copy of the list and checks each child is still alive before
    // visiting it.
    struct Visit {
        bool isObject;
        proxy::Proxy<AbstractObject> object;
    };
    std::vector<Visit> visits;
    const auto list = [this, &visits] {
        visits.reserve(GetMetaDataChildren().size());
        for (MetaData* child : GetMetaDataChildren()) {
            auto* object = dynamic_cast<AbstractObject*>(child);
            visits.push_back({object != nullptr, proxy::Proxy<AbstractObject>(object)});
        }
    };
    if (dynamic_cast<const RefreshMakesFetchedChildren*>(this) != nullptr) {
        list();
        RefreshImpl();
    } else {
        RefreshImpl();
        list();
    }
    for (const Visit& visit : visits) {
        if (!visit.isObject) {
            throw std::bad_cast();
        }
        if (AbstractObject* child = visit.object.TryGet()) {
            child->Refresh();
        }
    }
}

AbstractObject* AbstractObject::ParentGet() { return dynamic_cast<AbstractObject*>(GetMetaDataParent()); }

const AbstractObject* AbstractObject::ParentGet() const
{
    return dynamic_cast<const AbstractObject*>(GetMetaDataParent());
}

std::string AbstractObject::DescriptionGet(DescriptionFormat)
{
    Refresh();
    std::ostringstream text;
    MetaDataPlainTextPrinter(this, 0).print(text);
    return text.str();
}

} // namespace API
