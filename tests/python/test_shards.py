"""The shares the ctest entries run the suite in (shards.py): together they run
every test once, and a wrong share is refused rather than running nothing."""

import os
import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent

SUITE = '''
import pytest

@pytest.mark.parametrize("flow", ["ports", "streams", "captures", "tunnel", "roamlings"])
@pytest.mark.parametrize("kind", ["error", "close", "silent", "late"])
def test_row(flow, kind):
    pass

def test_alone():
    pass
'''


def collect(folder, *arguments):
    environment = dict(os.environ, PYTHONPATH=str(HERE))
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "shards",
                             "--collect-only", "--rootdir", str(folder), *arguments, str(folder)],
                            env=environment, capture_output=True, text=True, timeout=120)
    return result.returncode, [line for line in result.stdout.splitlines() if "::" in line], result.stderr


@pytest.fixture
def suite(tmp_path):
    (tmp_path / "test_suite.py").write_text(SUITE)
    return tmp_path


@pytest.mark.parametrize("count", [1, 4, 6])
def test_the_shares_run_every_test_once(suite, count):
    code, everything, error = collect(suite)
    assert code == 0, error
    assert len(everything) == 21
    shares = []
    for index in range(count):
        code, share, error = collect(suite, "--shard", f"{index}/{count}")
        assert code in (0, 5), error  # 5: this share holds no test
        shares.append(share)
    together = [test for share in shares for test in share]
    assert sorted(together) == sorted(everything)
    if count == 4:
        # The slow rows of a table spread, where taking every fourth test
        # would put all of them in one share.
        assert all(sum("late" in test for test in share) < 5 for share in shares)


@pytest.mark.parametrize("shard", ["3/3", "-1/3", "1", "a/b", "0/0"])
def test_a_share_that_does_not_exist_is_refused(suite, shard):
    code, tests, error = collect(suite, f"--shard={shard}")
    assert code == pytest.ExitCode.USAGE_ERROR
    assert shard in error
    assert tests == []
