"""The registry of live API objects as scripts reach it: the report names what
lives now, an object taken out of the registry leaves the report until it is
put back, and a run that ends normally writes no report at exit."""

import re
import subprocess
import sys

import pytest

from wireclient import PATIENCE_SECONDS

# Each report between markers on the standard error stream, as the library
# writes it there.
SCRIPT = r"""
import sys
import burstmill

def mark(text):
    sys.stderr.write("<%s>\n" % text)
    sys.stderr.flush()

root = burstmill.BM()
checker = burstmill.LeakChecker.Instance()
assert repr(checker) == "<burstmill.LeakChecker>"
mark("live")
checker.ReportLeaks()
burstmill.LeakChecker.Pop(root)
mark("taken out")
checker.ReportLeaks()
checker.Push(root)
checker.Push(root)
mark("put back twice")
checker.ReportLeaks()
mark("end")
"""


def reports(stderr):
    """{marker: the report written after it}."""
    parts = re.split(r"<([a-z ]+)>\n", stderr)
    return dict(zip(parts[1::2], parts[2::2]))


def test_the_report_names_the_live_objects_and_follows_push_and_pop(bm):
    result = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                            timeout=PATIENCE_SECONDS)
    assert result.returncode == 0, result.stderr
    written = reports(result.stderr)
    live = re.fullmatch(r"\n\*\*\* Leaks detected! \*\*\*\n0x[0-9a-f]+ API::Burstmill\n\n", written["live"])
    assert live, written["live"]
    assert written["taken out"] == ""
    assert written["put back twice"] == written["live"]
    # The teardown at exit destroyed the root: nothing is left to report.
    assert written["end"] == ""


@pytest.mark.parametrize("argument, error", [(None, ValueError), (3, TypeError)])
def test_only_api_objects_go_in_and_out(bm, argument, error):
    with pytest.raises(error):
        bm.LeakChecker.Instance().Pop(argument)
