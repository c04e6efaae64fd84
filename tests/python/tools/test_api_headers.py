"""The header reader behind test_surface.py, on headers shaped as the API's are
becoming: thin published classes over core templates chosen by traits."""

import textwrap

import pytest

from api_headers import ClassIndex, read_declarations, read_headers
from api_interfaces import read_object_lists

CORE = """
#pragma once
#include "api/core/BurstmillObject.h"
#define ECHO_FIELDS(X) X(Ttl) { }

namespace API {

class Counted {
public:
    virtual long long CountGet() const = 0;
};

namespace Detail {

// A session of either family: one copy of the logic.
template <typename Self, typename Traits, typename Interface = Counted>
class EchoSessionCore : public AbstractObject, public Interface, private Traits::Wire {
public:
    using Protocol = typename Traits::Protocol;
    bool Initialize() override { return AbstractObject::Initialize(); }
    void EchoRequestSend();
    Protocol* ProtocolGet() const { return fProtocol; }
    template <typename Cmd>
    void Send(const Cmd& command);
    long long CountGet() const override { return fCount; }

protected:
    void Account(int replies);

private:
    Protocol* fProtocol = nullptr;
    long long fCount{0};
};

struct IcmpTraits {
    using Protocol = ICMPProtocol;
};

} // namespace Detail

template <typename Interface, typename Map>
struct Getters {
    using type = Interface;
};

template <>
struct Getters<Counted, Korbalux::Echo::Counters> {
    using type = EchoCounters;
};

class EchoCounters : public Counted {
public:
    long long LostGet() const;
};

} // namespace API
"""

THIN = """
#pragma once
namespace API {

// The published contract; the logic is the core's.
class ICMPEchoSession final
    : public Detail::EchoSessionCore<ICMPEchoSession, Detail::IcmpTraits>,
      public proxy::Proxiable<ICMPEchoSession> {
public:
    explicit ICMPEchoSession(ICMPProtocol& protocol);
    ~ICMPEchoSession() override;
    ICMPEchoSession(const ICMPEchoSession&) = delete;
    ICMPEchoSession& operator=(const ICMPEchoSession&) = delete;
    // "a, b" with {braces} and a ; inside a comment
    int TtlGet() const;
    static constexpr int kDefaultTtl = 64;

    struct Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

struct ICMPEchoSession::Impl {
    void Hidden();
};

class EchoInfo : public Getters<Counted, Korbalux::Echo::Counters>::type {
public:
    long long RefreshTimestampGet() const;
};

std::string ConvertEchoStateToString(int state);

} // namespace API
"""


def _index(tmp_path):
    paths = []
    for name, text in [("Core.h", CORE), ("ICMPEchoSession.h", THIN)]:
        path = tmp_path / name
        path.write_text(textwrap.dedent(text))
        paths.append(path)
    classes, functions = read_headers(paths)
    return ClassIndex(classes), functions


def test_thin_class_gets_the_public_methods_of_its_core_template(tmp_path):
    index, functions = _index(tmp_path)
    session = index.by_name["ICMPEchoSession"]
    assert (session.namespace, session.kind, session.is_template, session.nested) == ("API", "class", False, False)
    assert index.by_name["EchoSessionCore"].namespace == "API::Detail"

    def published(one):
        return one.name == "AbstractObject"

    # Own methods first, then the template's and those of its default Interface;
    # no constructor, operator, field, member template, protected or nested member.
    assert index.methods(session, published) == [
        "TtlGet", "Initialize", "EchoRequestSend", "ProtocolGet", "CountGet"]
    assert [base.name for base in index.walk(session, published)] == ["EchoSessionCore", "Counted"]
    assert index.by_name["ICMPEchoSession"].member_templates == []
    assert index.by_name["EchoSessionCore"].member_templates == [("public", "Send")]
    assert functions == {"API": {"ConvertEchoStateToString"}}


def test_member_type_of_a_specialisation_is_followed(tmp_path):
    index, _ = _index(tmp_path)
    info = index.by_name["EchoInfo"]
    assert index.methods(info, lambda one: False) == ["RefreshTimestampGet", "LostGet", "CountGet"]


SIGNATURES = """
namespace API {
class Session {
public:
    static Session& InstanceGet();
    void SessionDestroy(IGMPv1MemberSession& session);
    void SessionDestroy(IGMPv2MemberSession& session);
    BurstmillPort* PortCreate(PhysicalInterface& physicalInterface, int index = 0) const;
    void Listen(MulticastSourceFilter, const std::vector<std::string>& sources = {"a", "b"});
    void Clear(std::optional<long long> keptIntervalNs = std::nullopt) override;
    void Ranges(std::map<int, std::pair<long, long>> ranges, unsigned int, const char* text = "x, y");
    void Stop();
};
}
"""


def test_each_declaration_keeps_its_parameter_types_names_and_defaults(tmp_path):
    path = tmp_path / "Session.h"
    path.write_text(SIGNATURES)
    classes, _ = read_headers([path])

    def shapes(method):
        return [(one.static, [(p.type, p.name, p.has_default) for p in one.parameters])
                for one in classes[0].signatures[method]]

    assert shapes("InstanceGet") == [(True, [])]
    assert shapes("SessionDestroy") == [(False, [("IGMPv1MemberSession&", "session", False)]),
                                        (False, [("IGMPv2MemberSession&", "session", False)])]
    assert shapes("PortCreate") == [(False, [("PhysicalInterface&", "physicalInterface", False),
                                             ("int", "index", True)])]
    assert shapes("Listen") == [(False, [("MulticastSourceFilter", "", False),
                                         ("const std::vector<std::string>&", "sources", True)])]
    assert shapes("Clear") == [(False, [("std::optional<long long>", "keptIntervalNs", True)])]
    assert shapes("Ranges") == [(False, [("std::map<int, std::pair<long, long>>", "ranges", False),
                                         ("unsigned int", "", False), ("const char*", "text", True)])]
    assert shapes("Stop") == [(False, [])]


ENUMERATIONS = """
namespace API {
enum class Version : std::uint8_t { V1 = 1, V2, V3 = 0x10, V4 };
enum Flag { kNone, kAll = kNone, kNext, kShifted = 1 << 3, kAfter };
class Status {
public:
    enum class State : int {
        UNKNOWN = -1, // not told yet
        IDLE,
        BUSY = 1'000,
    };
    State StateGet() const;

private:
    enum class Step { First };
};
namespace Detail {
enum class Order { A, B };
}
enum class Forward : int;
}
"""


def test_enumerations_keep_their_scope_owner_access_and_values(tmp_path):
    path = tmp_path / "Status.h"
    path.write_text(ENUMERATIONS)
    classes, _, enums = read_declarations([path])
    assert [(one.namespace, one.owner, one.access, one.name, one.scoped, one.enumerators) for one in enums] == [
        ("API", "", "public", "Version", True, [("V1", 1), ("V2", 2), ("V3", 16), ("V4", 17)]),
        # A value the reader cannot work out is None, and so are those after it.
        ("API", "", "public", "Flag", False, [("kNone", 0), ("kAll", 0), ("kNext", 1), ("kShifted", None),
                                              ("kAfter", None)]),
        ("API", "Status", "public", "State", True, [("UNKNOWN", -1), ("IDLE", 0), ("BUSY", 1000)]),
        ("API", "Status", "private", "Step", True, [("First", 0)]),
        ("API::Detail", "", "public", "Order", True, [("A", 0), ("B", 1)]),
    ]
    # The class around an enumeration is read on past it.
    assert classes[0].public_methods() == ["StateGet"]
    assert classes[0].signatures["StateGet"][0].result == "State"


def test_object_lists_are_read_from_the_interface_files_outside_comments(tmp_path):
    lists = tmp_path / "lists.i"
    lists.write_text("%define %object_list(NAME, ELEMENT)\n%enddef\n"
                     "%object_list(StreamList, Stream)\n// %object_list(OldList, Old)\n"
                     "/* %object_list(OtherList, Other) */\n  %object_list( UserList , User )\n")
    more = tmp_path / "more.i"
    more.write_text("%object_list(FrameList, Frame)\n")
    assert read_object_lists([lists, more]) == {"StreamList": "Stream", "UserList": "User", "FrameList": "Frame"}
    twice = tmp_path / "twice.i"
    twice.write_text("%object_list(StreamList, StreamMobile)\n")
    with pytest.raises(ValueError, match="StreamList is made in .*lists.i and again in .*twice.i"):
        read_object_lists([lists, twice])
