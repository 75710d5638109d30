"""The package as pip installed it: its version, its files and its type stubs."""

import importlib.metadata
import os
import pathlib
import subprocess
import sys

import kelpor

HERE = pathlib.Path(__file__).resolve().parent


def test_the_version_is_the_projects_everywhere(kelpor_match):
    # pip's metadata and the module take it from the project's CMake version, as kelpor-match does.
    shown = subprocess.run([kelpor_match, "--version"], capture_output=True, text=True, check=True)
    assert shown.stdout == f"kelpor-match {kelpor.__version__}\n"
    assert importlib.metadata.version("kelpor") == kelpor.__version__


def test_the_stubs_and_the_typed_marker_are_installed():
    package = pathlib.Path(kelpor.__file__).parent
    missing = [name for name in ("py.typed", "__init__.pyi", "_kelpor.pyi") if not (package / name).is_file()]
    assert not missing, f"{package} lacks {missing}"


def run_mypy(tool, arguments, folder):
    """mypy on the package imported here, from a folder of its own, where no
    other copy of the package lies and its cache stays."""
    installed = pathlib.Path(kelpor.__file__).parent.parent
    run = subprocess.run([sys.executable, "-m", tool, *arguments], cwd=folder, capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": str(installed)})
    assert run.returncode == 0, run.stdout + run.stderr


def test_the_stubs_name_what_the_module_has(tmp_path):
    run_mypy("mypy.stubtest", ["kelpor", "--allowlist", str(HERE / "stubtest-allowlist.txt")], tmp_path)


def test_the_stubs_give_callers_their_types(tmp_path):
    run_mypy("mypy", ["--strict", "--warn-unused-ignores", str(HERE / "typed_usage.py")], tmp_path)
