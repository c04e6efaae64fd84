"""The module's lists and maps: every misuse of every container type raises a
Python error instead of crashing or hanging the interpreter, and the checked
iterators still walk, erase and insert as scripts expect.

The misuses run in a child interpreter, one per container type: a missing
check kills it (a crash) or keeps it busy for ever (an endless loop, ended by
a CPU-time limit that a busy machine does not reach), and the test names the
misuse that was running."""

import json
import resource
import subprocess
import sys
import textwrap

import pytest

# CPU seconds a child may use; all its misuses together take well under one.
CHILD_CPU_SECONDS = 60

# The child: runs rows of (name, code) read from stdin against the module and
# prints, per row, the error class the code raised or the repr of the value of
# its last line. "start" lines come first, so that a crash names its row.
CHILD = textwrap.dedent(
    """
    import ast, json, sys
    from burstmill import *

    def plain(value):
        "A container value as Python data, to compare by value."
        if isinstance(value, (Stats, StatsByTime, Int64StringMap)):
            return {key: plain(item) for key, item in value.items()}
        if isinstance(value, (tuple, Buffer, IntegerList, UnsignedIntegerList, Int64List, StringList, BufferList,
                              StatsList)):
            return [plain(item) for item in value]
        return value

    for name, code in json.load(sys.stdin):
        print(json.dumps({"start": name}), flush=True)
        tree = ast.parse(code)
        last = tree.body.pop() if tree.body and isinstance(tree.body[-1], ast.Expr) else None
        scope = dict(globals())
        try:
            exec(compile(tree, name, "exec"), scope)
            value = eval(compile(ast.Expression(last.value), name, "eval"), scope) if last else None
            result = {"value": repr(plain(value))}
        except Exception as error:
            result = {"raised": type(error).__name__}
        print(json.dumps(dict(result, name=name)), flush=True)
    """
)

# (container type, two distinct elements); object lists hold None and API objects.
SEQUENCES = [
    ("IntegerList", "-7", "8"),
    ("UnsignedIntegerList", "7", "8"),
    ("Int64List", "-2**40", "2**40"),
    ("StringList", "'a'", "'b'"),
    ("Buffer", "7", "8"),
    ("BufferList", "[7]", "[8, 9]"),
    ("StatsList", "{'a': 7}", "{'b': 8}"),
]
OBJECT_LISTS = [
    "AbstractObjectList", "AbstractRefreshableResultList", "BurstmillInterfaceList", "BurstmillPortList",
    "BurstmillPortResultDataList", "BurstmillServerList", "CapabilityList", "FrameList", "FrameResultDataList",
    "FrameResultSnapshotList", "FrameModifierFieldIncrementalList", "FrameModifierFieldRandomList",
    "Layer25VlanList", "PhysicalInterfaceList", "ScheduleGroupList", "ScheduleList", "StreamList",
    "StreamResultList", "UserList",
]
SEQUENCES += [(name, "None", "None") for name in OBJECT_LISTS]

# (container type, two keys in order, a value)
MAPS = [
    ("Stats", "'a'", "'b'", "7"),
    ("StatsByTime", "-1", "2", "{'a': 7}"),
    ("Int64StringMap", "-1", "2", "'x'"),
]

# (pair type, two distinct members)
PAIRS = [
    ("Int64Pair", "-2**40", "2**40"),
]

# (misuse, code with T the type and x, y elements, what it must raise or "=value")
SEQUENCE_MISUSES = [
    ("front of an empty list", "T().front()", "IndexError"),
    ("back of an empty list", "T().back()", "IndexError"),
    ("pop_back of an empty list", "T().pop_back()", "IndexError"),
    ("pop of an empty list", "T().pop()", "IndexError"),
    ("index past the end", "T([x])[1]", "IndexError"),
    ("delete before the start", "v = T([x]); del v[-2]", "IndexError"),
    ("slice with step 0", "T([x])[::0]", "ValueError"),
    ("resize below 0", "T().resize(-1)", "OverflowError"),
    ("resize beyond what a list can hold", "T([x]).resize(2**63)", "MemoryError"),
    ("reserve beyond what a list can hold", "T().reserve(2**63)", "MemoryError"),
    ("insert more copies than a list can hold", "v = T([x]); v.insert(v.begin(), 2**63, x)", "MemoryError"),
    ("erase at the end", "v = T([x]); v.erase(v.end())", "IndexError"),
    ("erase at the end of an empty list", "v = T(); v.erase(v.begin())", "IndexError"),
    ("erase at an iterator of another list", "v = T([x]); v.erase(T([x]).begin())", "ValueError"),
    ("erase at a reverse iterator", "v = T([x]); v.erase(v.rbegin())", "ValueError"),
    ("erase at None", "v = T([x]); v.erase(None)", "TypeError"),
    ("erase up to a place the list no longer has", "v = T([x, y]); last = v.end(); v.pop(); v.erase(v.begin(), last)",
     "IndexError"),
    ("erase a range that ends before it begins", "v = T([x, y]); v.erase(v.end(), v.begin())", "ValueError"),
    ("erase a range across two lists", "v = T([x]); v.erase(v.begin(), T([x]).end())", "ValueError"),
    ("insert at a place the list no longer has", "v = T([x, y]); at = v.end(); v.clear(); v.insert(at, x)",
     "IndexError"),
    ("insert copies at a place the list no longer has", "v = T([x]); at = v.end(); v.clear(); v.insert(at, 2, x)",
     "IndexError"),
    ("insert at an iterator of another list", "v = T(); v.insert(T().begin(), x)", "ValueError"),
    ("insert at a reverse iterator", "v = T([x]); v.insert(v.rend(), y)", "ValueError"),
    ("read the end", "T([x]).end().value()", "StopIteration"),
    ("step past the end", "T([x]).end().incr()", "StopIteration"),
    ("add past the end", "T([x]).begin() + 2", "StopIteration"),
    ("step before the start", "T([x]).begin().decr(5)", "StopIteration"),
    ("subtract before the start", "T([x]).end() - 2", "StopIteration"),
    ("advance before the start", "T([x]).begin().advance(-3)", "StopIteration"),
    ("step a reverse iterator past its end", "T([x]).rbegin().incr(5)", "StopIteration"),
    ("step back from the previous start", "v = T([x]); it = v.begin(); it.previous()", "StopIteration"),
    ("read a list that became shorter", "v = T([x, y]); it = v.begin() + 1; v.pop(); it.value()", "StopIteration"),
    ("distance to an iterator of another list", "T([x]).begin().distance(T([x]).end())", "ValueError"),
    ("distance to a reverse iterator", "v = T([x]); v.begin().distance(v.rend())", "ValueError"),
    ("read after the list moved in memory", "v = T([x, y]); it = v.begin() + 1; v.reserve(4096); it.value()", "=y"),
    ("walk while the list is cleared", "v = T([x, y]); seen = [v.clear() for item in v]; len(seen)", "=1"),
    ("erased iterator stands at the next item", "v = T([x, y]); v.erase(v.begin()).value()", "=y"),
]

MAP_MISUSES = [
    ("erase at the start of an empty map", "m = T(); m.erase(m.begin())", "IndexError"),
    ("erase at the end", "m = T({k: v}); m.erase(m.end())", "IndexError"),
    ("erase where find found nothing", "m = T({k: v}); m.erase(m.find(k2))", "IndexError"),
    ("erase at an iterator of another map", "m = T({k: v}); m.erase(T({k: v}).begin())", "ValueError"),
    ("erase at None", "m = T({k: v}); m.erase(None)", "TypeError"),
    ("erase at a key erased before", "m = T({k: v}); it = m.begin(); del m[k]; m.erase(it)", "KeyError"),
    ("erase a range that ends before it begins", "m = T({k: v, k2: v}); m.erase(m.end(), m.begin())", "ValueError"),
    ("erase a reverse range", "m = T({k: v, k2: v}); m.erase(m.rbegin(), m.rend())", "ValueError"),
    ("erase a range across two maps", "m = T({k: v}); m.erase(m.begin(), T({k: v}).end())", "ValueError"),
    ("read a missing key", "T()[k]", "IndexError"),
    ("delete a missing key", "m = T(); del m[k]", "IndexError"),
    ("read the end", "T({k: v}).end().value()", "StopIteration"),
    ("read where find found nothing", "T({k: v}).find(k2).value()", "StopIteration"),
    ("step past the end", "T({k: v}).end().incr()", "StopIteration"),
    ("add past the end", "T({k: v}).begin() + 2", "StopIteration"),
    ("step before the start", "T({k: v}).begin().decr()", "StopIteration"),
    ("step back from the end of an empty map", "T().end().decr()", "StopIteration"),
    ("step a reverse iterator past its end", "T({k: v}).rbegin().incr(5)", "StopIteration"),
    ("read a key erased after", "m = T({k: v}); it = m.begin(); del m[k]; it.value()", "KeyError"),
    ("walk on after the map was cleared", "m = T({k: v, k2: v}); it = m.key_iterator(); m.clear(); next(it)",
     "KeyError"),
    ("distance to an iterator of another map", "T({k: v}).begin().distance(T({k: v}).end())", "ValueError"),
    ("distance to a reverse iterator", "m = T({k: v}); m.begin().distance(m.rend())", "ValueError"),
    ("erase every key while walking the keys", "m = T({k: v, k2: v}); [m.__delitem__(key) for key in m]; len(m)",
     "=0"),
    ("distance back from the end", "m = T({k: v, k2: v}); m.end().distance(m.begin())", "=-2"),
    ("step on from an erased key", "m = T({k: v, k2: v}); it = m.key_iterator(); del m[k]; it.incr().value()",
     "=k2"),
]

# Iteration is bounded here (zip with a range, unpacking), so that a pair
# that never stops fails its row instead of filling memory.
PAIR_USES = [
    ("iterate", "[item for _, item in zip(range(3), T(x, y))]", "=[x, y]"),
    ("unpack", "low, high = T(x, y); [low, high]", "=[x, y]"),
    ("unpack into three", "low, middle, high = T(x, y)", "ValueError"),
    ("reverse", "[item for _, item in zip(range(3), reversed(T(x, y)))]", "=[y, x]"),
    ("look for a member", "y in T(x, y)", "=True"),
    ("index from the front", "v = T(x, y); [v[0], v[1]]", "=[x, y]"),
    ("index from the back", "v = T(x, y); [v[-1], v[-2]]", "=[y, x]"),
    ("index past the end", "T(x, y)[2]", "IndexError"),
    ("index before the start", "T(x, y)[-3]", "IndexError"),
    ("index by text", "T(x, y)['first']", "TypeError"),
    ("set a member by index", "v = T(x, x); v[-1] = y; [v.first, v.second]", "=[x, y]"),
    ("set past the end", "v = T(x, y); v[2] = x", "IndexError"),
    ("set a slice", "v = T(x, y); v[0:1] = [y]", "TypeError"),
    ("count", "len(T(x, y))", "=2"),
    ("show", "repr(T(x, y))", "=repr((x, y))"),
]


def bind(code, names):
    """`code` with its one-letter names bound to the row's type and elements."""
    return "".join("%s = %s; " % item for item in names.items()) + code


def run_child(rows):
    """Runs the rows in a child interpreter; returns {name: result} and the
    child's exit status and output for failure messages."""

    def limit_cpu():
        resource.setrlimit(resource.RLIMIT_CPU, (CHILD_CPU_SECONDS, CHILD_CPU_SECONDS))

    child = subprocess.run([sys.executable, "-c", CHILD], input=json.dumps(rows), capture_output=True, text=True,
                           preexec_fn=limit_cpu)
    lines = [json.loads(line) for line in child.stdout.splitlines() if line.startswith("{")]
    started = [line["start"] for line in lines if "start" in line]
    results = {line["name"]: line for line in lines if "name" in line}
    if child.returncode != 0:
        pytest.fail("the child interpreter ended with %d during %r: %s" % (
            child.returncode, started[-1] if started else None, child.stderr[-2000:]))
    return results


def expected_value(expectation, names):
    """The repr the child reports for "=<expression>", evaluated here on plain data."""
    return repr(eval(expectation[1:], {}, {key: eval(value) for key, value in names.items() if key != "T"}))


def check(table, names):
    rows = [(name, bind(code, names)) for name, code, _ in table]
    results = run_child(rows)
    wrong = []
    for name, _, expectation in table:
        result = results[name]
        if expectation.startswith("="):
            outcome, wanted = result.get("value", result.get("raised")), expected_value(expectation, names)
        else:
            outcome, wanted = result.get("raised"), expectation
        if outcome != wanted:
            wrong.append("%s: %s, not %s" % (name, outcome, wanted))
    assert wrong == []


@pytest.mark.parametrize("name, x, y", SEQUENCES, ids=[row[0] for row in SEQUENCES])
def test_every_misuse_of_a_list_raises(bm, name, x, y):
    check(SEQUENCE_MISUSES, {"T": name, "x": x, "y": y})


@pytest.mark.parametrize("name, k, k2, v", MAPS, ids=[row[0] for row in MAPS])
def test_every_misuse_of_a_map_raises(bm, name, k, k2, v):
    check(MAP_MISUSES, {"T": name, "k": k, "k2": k2, "v": v})


@pytest.mark.parametrize("name, x, y", PAIRS, ids=[row[0] for row in PAIRS])
def test_a_pair_reads_as_the_tuple_of_its_two_members(bm, name, x, y):
    check(PAIR_USES, {"T": name, "x": x, "y": y})


def test_every_type_python_can_index_or_iterate_has_its_table(bm):
    # A class that defines __getitem__ is iterable even without __iter__ (by
    # index until IndexError): one that never raises it iterates for ever.
    # Every such type of the module is one of the tables above, checked there.
    tabled = {row[0] for row in SEQUENCES + MAPS + PAIRS}
    iterable = {name for name, value in vars(bm).items()
                if isinstance(value, type) and not issubclass(value, list) and name != "SwigPyIterator"
                and any(hasattr(value, method) for method in ("__getitem__", "__iter__", "__len__"))}
    assert sorted(iterable - tabled) == []


@pytest.mark.parametrize("name", ["Int64List", "StreamList"])
def test_list_iterators_walk_erase_and_insert(bm, name):
    items = getattr(bm, name)
    element = (lambda n: n) if name == "Int64List" else (lambda n: None)
    v = items([element(n) for n in range(4)])
    assert [it for it in v.rbegin()] == [element(n) for n in (3, 2, 1, 0)]
    assert v.end() - v.begin() == 4 and v.begin() + 4 == v.end() and v.begin() != v.rbegin()
    at = v.erase(v.begin() + 1)
    assert at.value() == element(2) and len(v) == 3
    at = v.insert(v.end(), element(9))
    assert at.value() == element(9) and v.back() == element(9)
    v.insert(v.begin(), 2, element(7))
    assert (len(v), v.front()) == (6, element(7))
    assert v.erase(v.begin(), v.begin() + 2).value() == element(0) and len(v) == 4
    assert (v.begin() + 1).previous() == element(0)
    v.pop_back()
    assert v.size() == 3 and not v.empty()


def test_map_iterators_walk_in_key_order_both_ways(bm):
    m = bm.Int64StringMap({3: "c", 1: "a", 2: "b"})
    assert list(m.iterator()) == [(1, "a"), (2, "b"), (3, "c")]
    assert list(m.rbegin()) == [(3, "c"), (2, "b"), (1, "a")]
    assert (list(m.key_iterator()), list(m.value_iterator())) == ([1, 2, 3], ["a", "b", "c"])
    assert (m.find(2).value(), m.lower_bound(0).value(), m.upper_bound(2).value()) == ((2, "b"), (1, "a"), (3, "c"))
    assert m.upper_bound(3) == m.end() and m.end().decr().value() == (3, "c")
    assert m.rbegin().distance(m.rend()) == 3
    m.erase(m.find(2))
    assert m.asdict() == {1: "a", 3: "c"}
    m.erase(m.begin(), m.find(3))
    assert m.asdict() == {3: "c"}
