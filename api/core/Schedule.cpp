/*
 * Turns schedule operations into requests that carry the schedule's remote id over its client. The
 * initial wait is also kept locally, where the description table reads it.
 */
#include "api/core/Schedule.h"

#include <tuple>

#include "api/core/RemoteSetting.h"
#include "common/Duration.h"
#include "communication/commands/Schedule.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Schedule;

Schedule::Schedule(SchedulableObject& owner, const std::string& objectName)
    : AbstractObject(owner, objectName),
      GroupSchedulableObject(GroupMemberKind::Schedule),
      owner_(owner),
      server_(owner.ServerGet())
{
}

// Sends nothing: the ClientObject base that supplies client and id is already destroyed here, so
// Finalize sends the destroy.
Schedule::~Schedule() = default;

void Schedule::InitialTimeToWaitSet(long long initialTimeToWaitNs)
{
    SendThenKeep<Commands::SetInitialTimeToWait>(*this, initialTimeToWaitNs_, initialTimeToWaitNs);
}

void Schedule::Prepare() { getClient().send<Commands::Prepare>(getRemoteId()); }

void Schedule::Start() { getClient().send<Commands::Start>(getRemoteId()); }

void Schedule::Stop() { getClient().send<Commands::Stop>(getRemoteId()); }

bool Schedule::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& Schedule::DescriptionAttributes() const
{
    // Built on the first call and shared by all schedules, so the lambda takes self and must not
    // capture this.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Schedule>({
        {"InitialTimeToWait", [](const Schedule& self) { return Duration(self.initialTimeToWaitNs_); }},
    });
    return table;
}

bool Schedule::Finalize()
{
    Detail::SendScheduleDestroy(getClient(), getRemoteId());
    return AbstractObject::Finalize();
}

namespace Detail {

// Takes client and id as arguments because ScheduleHelper's catch block runs after the object's
// bases are gone.
void SendScheduleDestroy(Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id) noexcept
{
    client.send_no_return<Commands::Destroy>(id);
}

} // namespace Detail

} // namespace API
