/*
 * Keeps pointers to members in one set per kind, plus a client-side status, and turns prepare,
 * start and stop into one remote request per server. Operate does the work of all three: it checks
 * the status, sorts the members' ids by server, checks each id list, sends, and records the new
 * status last. Listing is recorded on both sides, here and in the member's listedBy_, so adding
 * and removing must change the two together. Objects that merely point at the group are tracked
 * apart, as referrers. Finalize and the destructor both cut all these links through Unlink.
 */
#include "api/core/ScheduleGroup.h"

#include "api/core/EnumNames.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteIdKind.h"
#include "api/core/Schedule.h"
#include "api/core/SchedulableObject.h"
#include "communication/commands/ScheduleGroup.h"
#include "rpc/Client.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API {

namespace {

constexpr Detail::EnumName<ScheduleGroupStatus> kStatusNames[] = {
    {ScheduleGroupStatus::Configuration, "configure"},
    {ScheduleGroupStatus::Prepared, "prepared"},
    {ScheduleGroupStatus::Started, "started"},
    {ScheduleGroupStatus::Stopped, "stopped"},
    {ScheduleGroupStatus::Error, "error"},
};

// The member lists in the order their ids travel in a request.
constexpr std::size_t kStreams = 0;
constexpr std::size_t kHTTPClients = 1;
constexpr std::size_t kSchedules = 2;
// Serves both as the size of Impl::members and as ListOf's answer for "no list", so it must stay
// one past the last index.
constexpr std::size_t kMemberLists = 3;

// The list of a member kind; kMemberLists for a kind no group accepts.
std::size_t ListOf(GroupMemberKind kind)
{
    switch (kind) {
    case GroupMemberKind::Stream:
        return kStreams;
    case GroupMemberKind::HTTPClient:
        return kHTTPClients;
    case GroupMemberKind::Schedule:
        return kSchedules;
    case GroupMemberKind::None:
        break;
    }
    // A value outside the enumerators ends here too. Callers must compare the result with
    // kMemberLists before using it as an index.
    return kMemberLists;
}

// A schedule keeps the server it was built for; an HTTP client finds it through
// its own ServerGet; a stream is found below its port, hence by the tree walk.
AbstractBurstmillServer* ServerOf(GroupSchedulableObject& member)
{
    if (auto* schedule = dynamic_cast<Schedule*>(&member)) {
        return schedule->ServerGet();
    }
    if (auto* schedulable = dynamic_cast<SchedulableObject*>(&member)) {
        return schedulable->ServerGet();
    }
    // The pointer casts above give null on a mismatch and fall through. This one is a reference
    // cast, so a member that is no AbstractObject throws std::bad_cast.
    return Detail::BurstmillServerAbove(dynamic_cast<AbstractObject&>(member));
}

} // namespace

std::string ConvertScheduleGroupStatusToString(ScheduleGroupStatus status)
{
    return Detail::EnumToName(kStatusNames, status);
}

std::ostream& operator<<(std::ostream& out, ScheduleGroupStatus status)
{
    // The name is made before anything is written, so a status without a name throws with the
    // stream untouched.
    return out << ConvertScheduleGroupStatusToString(status);
}

struct ScheduleGroup::Impl {
    // Ordered by address: the order of MembersGet and of the ids of a request.
    std::array<std::set<GroupSchedulableObject*>, kMemberLists> members;
    // Objects whose back-reference points at this group, listed or not.
    std::set<GroupSchedulableObject*> referrers;
    ScheduleGroupStatus status = ScheduleGroupStatus::Configuration;
};

ScheduleGroup::ScheduleGroup(AbstractObject& root)
    : AbstractObject(root, "ScheduleGroup"), fImpl(std::make_unique<Impl>())
{
}

// fImpl is still alive in the destructor's body. After a Finalize the sets are already empty, and
// a second Unlink finds only what was linked since.
ScheduleGroup::~ScheduleGroup() { Unlink(); }

bool ScheduleGroup::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& ScheduleGroup::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<ScheduleGroup>({
        {"Number of members", &ScheduleGroup::MembersLengthGet},
        {"Status", &ScheduleGroup::StatusGet},
    });
    return table;
}

bool ScheduleGroup::Finalize()
{
    Unlink();
    return AbstractObject::Finalize();
}

void ScheduleGroup::MembersAdd(GroupSchedulableObject& member)
{
    const std::size_t list = ListOf(member.GroupMemberKindGet());
    if (list == kMemberLists) {
        throw ConfigError("this object cannot be a member of a schedule group");
    }
    // Checked after the kind, so an object of an unaccepted kind gives ConfigError even while the
    // group is Started.
    if (fImpl->status == ScheduleGroupStatus::Started) {
        throw PrivateExceptions::ScheduleNotPrepared();
    }
    const auto [entry, isNew] = fImpl->members[list].insert(&member);
    if (isNew) {
        // push_back may fail to allocate. The insertion is then undone, because a listed member
        // that does not know its group could not take itself out when destroyed.
        try {
            member.listedBy_.push_back(this);
        } catch (...) {
            fImpl->members[list].erase(entry);
            throw;
        }
    }
    // Reached for a duplicate as well: adding a listed member again to a Prepared group means
    // Prepare must run again before Start.
    fImpl->status = ScheduleGroupStatus::Configuration;
}

void ScheduleGroup::MembersRemove(GroupSchedulableObject& member)
{
    // Erase has cut both sides of the listing by the time the back-reference is cleared. An object
    // that points here without being listed keeps its back-reference.
    if (Erase(member)) {
        member.UnsetScheduleGroup();
    }
}

void ScheduleGroup::MembersClear()
{
    for (std::set<GroupSchedulableObject*>& list : fImpl->members) {
        // Taken out first: UnsetScheduleGroup may reach back into this group.
        const std::set<GroupSchedulableObject*> members = std::exchange(list, {});
        for (GroupSchedulableObject* member : members) {
            // Erase would be no use here: the list is already empty, so it would return early and
            // leave listedBy_ as it was.
            std::erase(member->listedBy_, this);
            member->UnsetScheduleGroup();
        }
    }
}

std::vector<AbstractObject*> ScheduleGroup::MembersGet() const
{
    std::vector<AbstractObject*> listed;
    listed.reserve(fImpl->members[kHTTPClients].size() + fImpl->members[kStreams].size());
    // Index order would put the streams first. Naming the two lists puts the clients first and
    // leaves out the schedules, whose ids Operate sends all the same.
    for (std::size_t list : {kHTTPClients, kStreams}) {
        for (GroupSchedulableObject* member : fImpl->members[list]) {
            listed.push_back(dynamic_cast<AbstractObject*>(member));
        }
    }
    return listed;
}

long long ScheduleGroup::MembersLengthGet() const
{
    // Counts the same two lists as MembersGet, so the two agree; a group holding one schedule and
    // nothing else reports 0.
    return static_cast<long long>(fImpl->members[kHTTPClients].size() + fImpl->members[kStreams].size());
}

ScheduleGroupStatus ScheduleGroup::StatusGet() const noexcept { return fImpl->status; }

void ScheduleGroup::Prepare()
{
    // With no required status, Prepare is also the way back from Stopped to a group that can be
    // started.
    Operate<Korbalux::Communication::ScheduleGroup::Prepare>(std::nullopt, ScheduleGroupStatus::Prepared);
}

void ScheduleGroup::Start()
{
    Operate<Korbalux::Communication::ScheduleGroup::Start>(ScheduleGroupStatus::Prepared, ScheduleGroupStatus::Started);
}

void ScheduleGroup::Stop()
{
    Operate<Korbalux::Communication::ScheduleGroup::Stop>(ScheduleGroupStatus::Started, ScheduleGroupStatus::Stopped);
}

// With two streams on one server and a schedule on another, idsByServer gets two entries, of two
// ids and one id, and two requests go out. A group without members sends nothing, yet still moves
// to `next` if the status check passes.
template <typename Cmd>
void ScheduleGroup::Operate(std::optional<ScheduleGroupStatus> required, ScheduleGroupStatus next)
{
    if (required && fImpl->status != *required) {
        throw PrivateExceptions::ScheduleNotPrepared();
    }

    // Every lookup and check comes before the first request, so that a member
    // that cannot be addressed stops the operation with nothing sent.
    std::map<AbstractBurstmillServer*, std::vector<Korbalux::RPC::RemoteId>> idsByServer;
    for (const std::set<GroupSchedulableObject*>& list : fImpl->members) {
        for (GroupSchedulableObject* member : list) {
            AbstractBurstmillServer* server = ServerOf(*member);
            // A reference cast again: a member without a remote id throws here, still before any
            // request.
            idsByServer[server].push_back(dynamic_cast<Korbalux::RPC::RemoteIdGetter&>(*member).getRemoteId());
        }
    }
    const std::string command = Korbalux::Communication::GetTypeName<Cmd>();
    for (const auto& [server, ids] : idsByServer) {
        Detail::RequireOneIdKind(ids, command);
    }

    // Servers are contacted in the order of the map's keys, their addresses, not in the order
    // their members were added. The entries are not const because each id list is moved into its
    // request.
    for (auto& [server, ids] : idsByServer) {
        server->getClient().template do_send<Cmd>(typename Cmd::argument_type(std::move(ids)));
    }
    // Not reached when a request throws, which is how a failed operation keeps the old status.
    fImpl->status = next;
}

bool ScheduleGroup::Erase(GroupSchedulableObject& member) noexcept
{
    const std::size_t list = ListOf(member.GroupMemberKindGet());
    // The kind must be tested first: `members` has no element at kMemberLists.
    if (list == kMemberLists || fImpl->members[list].erase(&member) == 0) {
        return false;
    }
    std::erase(member.listedBy_, this);
    return true;
}

// Clears the group's side only: unlike Erase it leaves the member's listedBy_ alone, and the
// status stays.
void ScheduleGroup::ForgetMember(GroupSchedulableObject& member) noexcept
{
    const std::size_t list = ListOf(member.GroupMemberKindGet());
    if (list != kMemberLists) {
        fImpl->members[list].erase(&member);
    }
}

void ScheduleGroup::AddReferrer(GroupSchedulableObject& member) { fImpl->referrers.insert(&member); }

// The referrers form a set, so one removal undoes any number of AddReferrer calls for the same
// object.
void ScheduleGroup::RemoveReferrer(GroupSchedulableObject& member) noexcept { fImpl->referrers.erase(&member); }

void ScheduleGroup::Unlink() noexcept
{
    MembersClear();
    const std::set<GroupSchedulableObject*> referrers = std::exchange(fImpl->referrers, {});
    for (GroupSchedulableObject* referrer : referrers) {
        // A referrer that points at another group by now keeps that link.
        if (referrer->scheduleGroup_ == this) {
            referrer->scheduleGroup_ = nullptr;
        }
    }
}

} // namespace API
