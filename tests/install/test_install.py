"""`cmake --install` of the build: everything lands below the prefix it is given,
stripped of debug information, and works from there.

The ctest `install_tests` (tests/install/CMakeLists.txt) sets these variables:

  BURSTMILL_BUILD_DIR           the CMake build directory to install from
  BURSTMILL_CMAKE               the cmake program of that build
  BURSTMILL_READELF             readelf, to list the sections of what was installed
  BURSTMILL_PYTHON_INSTALL_DIR  the module's folder, relative to the prefix or absolute
  BURSTMILL_MODULE_FILE         the file name of the built _burstmill module
"""

import os
import pathlib
import subprocess

import pytest

# The folder the module's install rule puts it in under the default prefix must
# be one that Debian's interpreter searches: that is what `make install` is for.
DEBIAN_PYTHON = "/usr/bin/python3"
DEFAULT_PREFIX = pathlib.Path("/usr/local")


def setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set; run these tests through ctest (install_tests)")
    return value


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """Installs the build into a scratch prefix and returns (prefix, where the
    files landed). The install is staged under DESTDIR, so that one which ignored
    the prefix would still write into the scratch folder, not into the system's."""
    scratch = tmp_path_factory.mktemp("install")
    prefix, stage = scratch / "prefix", scratch / "stage"
    subprocess.run(
        [setting("BURSTMILL_CMAKE"), "--install", setting("BURSTMILL_BUILD_DIR"), "--prefix", str(prefix)],
        env={**os.environ, "DESTDIR": str(stage)},
        check=True,
        capture_output=True,
    )
    return prefix, stage


def staged(stage, path):
    return stage / path.relative_to("/")


def python_dir(prefix):
    # An absolute folder stays as it is: joining it to the prefix gives itself.
    return prefix / setting("BURSTMILL_PYTHON_INSTALL_DIR")


def test_the_module_and_the_simulator_and_nothing_else_land_below_the_prefix(installed):
    prefix, stage = installed
    expected = {
        python_dir(prefix) / setting("BURSTMILL_MODULE_FILE"),
        python_dir(prefix) / "burstmill.py",
        prefix / "bin" / "burstmill-sim",
    }
    landed = {pathlib.Path("/", path.relative_to(stage)) for path in stage.rglob("*") if not path.is_dir()}
    assert landed == expected


def test_the_installed_module_imports_from_its_folder_and_works(installed):
    prefix, stage = installed
    folder = staged(stage, python_dir(prefix))
    script = "import burstmill, _burstmill; print(_burstmill.__file__); print(burstmill.BM().APIVersionGet())"
    environment = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    result = subprocess.run(
        [DEBIAN_PYTHON, "-B", "-c", script],  # -B: no bytecode files among the installed ones
        env={**environment, "PYTHONPATH": str(folder)},
        cwd=stage,
        capture_output=True,
        text=True,
    )
    assert result.returncode == 0, result.stderr
    module_file, version = result.stdout.splitlines()
    assert pathlib.Path(module_file).parent == folder
    assert version == "2.21.0"


def test_the_installed_simulator_runs(installed):
    prefix, stage = installed
    program = staged(stage, prefix / "bin" / "burstmill-sim")
    # A refused option proves the program starts, without opening a port.
    result = subprocess.run([program, "--clock", "sundial"], stdin=subprocess.DEVNULL, capture_output=True)
    assert result.returncode == 2, result
    assert b"sundial" in result.stderr


def test_installed_binaries_carry_no_debug_information(installed):
    prefix, stage = installed
    for path in [python_dir(prefix) / setting("BURSTMILL_MODULE_FILE"), prefix / "bin" / "burstmill-sim"]:
        sections = subprocess.run(
            [setting("BURSTMILL_READELF"), "--section-headers", "--wide", staged(stage, path)],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
        assert ".debug_" not in sections, f"{path.name} was installed with its debug information"


def test_under_the_default_prefix_the_module_lands_where_debian_python_looks():
    chosen = pathlib.Path(setting("BURSTMILL_PYTHON_INSTALL_DIR"))
    if chosen.is_absolute():
        pytest.skip(f"the module's folder was set to {chosen}")
    folder = DEFAULT_PREFIX / chosen
    searched = subprocess.run(
        [DEBIAN_PYTHON, "-I", "-c", "import sys; print('\\n'.join(sys.path))"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout.splitlines()
    assert str(folder) in searched
