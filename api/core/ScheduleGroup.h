#pragma once

// A schedule group, as Burstmill.ScheduleGroupCreate makes it: it gathers
// streams, HTTP clients and schedules, possibly on several traffic servers
// (MembersAdd), so that a script prepares, starts and stops them together, with
// one request per traffic server concerned.
//
// Each request names every member on that server (its streams, then its HTTP
// clients, then its schedules, each kind in ascending address order).
//
// The group refers to its members and never owns them. Membership is two-way
// (GroupSchedulableObject.h): a member destroyed while listed leaves the group,
// and a group destroyed first clears its members' links to it.
//
// A small client-side status orders the operations:
//
//     status          MembersAdd              Prepare    Start      Stop
//     Configuration   added                   Prepared   refused    refused
//     Prepared        added, Configuration    Prepared   Started    refused
//     Started         refused                 Prepared   refused    Stopped
//     Stopped         added, Configuration    Prepared   refused    refused
//
// "refused" is API::PrivateExceptions::ScheduleNotPrepared with nothing sent and
// nothing changed. The status changes only when every request succeeded.
// MembersRemove and MembersClear never check or change it. Error is never
// entered by the client.
//
// Threads: the API thread only. Requests wait without a time limit, one server
// after the other.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/GroupSchedulableObject.h"
#include "api/core/Proxy.h"

namespace API {

enum class ScheduleGroupStatus : int {
    Configuration = 0,
    Prepared = 1,
    Started = 2,
    Stopped = 3,
    Error = 4,
};

// "configure", "prepared", "started", "stopped", "error"; any other value throws
// API::InvalidEnumException<ScheduleGroupStatus>.
std::string ConvertScheduleGroupStatusToString(ScheduleGroupStatus status);
// Writes ConvertScheduleGroupStatusToString(status), with its failure.
std::ostream& operator<<(std::ostream& out, ScheduleGroupStatus status);

class ScheduleGroup : public AbstractObject, public proxy::Proxiable<ScheduleGroup> {
public:
    // A child of the root object, named "ScheduleGroup": no members, status
    // Configuration. Sends nothing.
    explicit ScheduleGroup(AbstractObject& root);
    // Clears the links of every member and referrer, as Finalize does.
    ~ScheduleGroup() override;

    bool Initialize() override;
    // Description attributes: "Number of members" and "Status".
    const AttributeTable& DescriptionAttributes() const override;
    // Clears every member's back-reference and link to this group and empties the
    // member lists; sends nothing.
    bool Finalize() override;

    // Lists `member` (once, however often it is added) and sets the status to
    // Configuration. Throws API::PrivateExceptions::ScheduleNotPrepared while
    // Started, and ConfigError for an object that no group accepts; nothing
    // changes then.
    void MembersAdd(GroupSchedulableObject& member);
    // Takes `member` out of the lists and clears its back-reference; an object
    // that is not listed is ignored.
    void MembersRemove(GroupSchedulableObject& member);
    // Takes every member out and clears their back-references.
    void MembersClear();

    // The HTTP clients, then the streams, each in ascending address order.
    // Member schedules are neither listed nor counted. Sends nothing.
    std::vector<AbstractObject*> MembersGet() const;
    // The number of HTTP clients and streams listed (member schedules not
    // counted); sends nothing.
    long long MembersLengthGet() const;

    // Where the group stands in the table above: Configuration, Prepared,
    // Started or Stopped, as the client last changed it; sends nothing.
    ScheduleGroupStatus StatusGet() const noexcept;

    // Prepare, Start and Stop look up every member's server, and check every
    // server's id list, before the first request: a member without a server
    // raises TechnicalError "There is no server", ids of mixed kinds for one
    // server API::ConfigError, with nothing sent. A failing server ends the
    // operation; the servers before it have acted, those after it are not
    // contacted, and the status stays.

    // Has every member made ready to start together: sends
    // "ScheduleGroup.Prepare" with the members' ids to each of their servers in
    // turn, waiting for each answer; the status becomes Prepared. A failing
    // server ends it there (those before it have acted), the status unchanged.
    void Prepare();
    // Starts every member of a Prepared group at once: sends
    // "ScheduleGroup.Start" to each members' server in turn, waiting for each
    // answer; the status becomes Started. ScheduleNotPrepared (a ConfigError)
    // unless Prepared, nothing sent; a failing server ends it there.
    void Start();
    // Stops every member of a Started group: sends "ScheduleGroup.Stop" to each
    // members' server in turn, waiting for each answer; the status becomes
    // Stopped. ScheduleNotPrepared (a ConfigError) unless Started, nothing sent;
    // a failing server ends it there.
    void Stop();

private:
    friend class GroupSchedulableObject;
    struct Impl;

    // For GroupSchedulableObject: a member that is being destroyed, and the
    // back-references that point here.
    void ForgetMember(GroupSchedulableObject& member) noexcept;
    void AddReferrer(GroupSchedulableObject& member);
    void RemoveReferrer(GroupSchedulableObject& member) noexcept;

    // Takes `member` out of its list; false when it was not listed.
    bool Erase(GroupSchedulableObject& member) noexcept;
    void Unlink() noexcept;
    // The group operation of command Cmd; `required` is checked when given.
    template <typename Cmd>
    void Operate(std::optional<ScheduleGroupStatus> required, ScheduleGroupStatus next);

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
