"""The package as a product: type checks with mypy --strict, the extension
using nothing of the library but the flat functions, numpy optional, help
text that reads like a manual."""
import os
import pydoc
import shutil
import subprocess
import sys

import pytest
import rskavi

from conftest import BUILD_DIR

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
PACKAGE = os.path.join(BUILD_DIR, "lib", "rskavi")


def test_mypy_strict_passes_on_the_package_and_the_examples():
    mypy = shutil.which("mypy")
    if mypy is None:
        pytest.skip("mypy not installed (./dev setup installs it)")
    examples = os.path.join(ROOT, "examples", "python")
    files = [os.path.join(examples, f) for f in sorted(os.listdir(examples))
             if f.endswith(".py") and "import rskavi" in open(os.path.join(examples, f)).read()]
    assert files
    r = subprocess.run([mypy, "--strict", "--no-incremental", "--cache-dir", os.devnull,
                        "rskavi", *files], capture_output=True, text=True,
                       cwd=os.path.join(BUILD_DIR, "lib"))
    assert r.returncode == 0, r.stdout + r.stderr


def test_the_extension_uses_only_the_flat_functions_of_the_library():
    ext = [f for f in os.listdir(PACKAGE) if f.startswith("_ext") and f.endswith(".so")][0]
    out = subprocess.run(["nm", "-D", "--undefined-only", os.path.join(PACKAGE, ext)],
                         capture_output=True, text=True, check=True).stdout
    lib = subprocess.run(["nm", "-D", "--defined-only", os.path.join(BUILD_DIR, "lib",
                                                                      "librskavi.so")],
                         capture_output=True, text=True, check=True).stdout
    exported = {line.split()[-1] for line in lib.splitlines()}
    used = {line.split()[-1].split("@")[0] for line in out.splitlines()} & exported
    assert used and all(s.startswith("rs_") or s == "_Z12rs_str_errori" for s in used), used


def test_the_package_works_without_numpy_and_says_so():
    code = ("import sys; sys.modules['numpy'] = None\n"
            "import rskavi\n"
            "assert not rskavi.HAVE_NUMPY\n"
            "q = rskavi.fk([0.1] * 6)\n"
            "try:\n    q.position.array()\nexcept rskavi.ParameterError as e:\n"
            "    print(e)\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                       env=dict(os.environ, PYTHONPATH=os.path.join(BUILD_DIR, "lib")),
                       cwd=os.getcwd())
    assert r.returncode == 0, r.stderr
    assert "numpy is not installed" in r.stdout


def test_numpy_arrays_where_installed():
    if not rskavi.HAVE_NUMPY:
        pytest.skip("python3-numpy not installed")
    a = rskavi.fk([0.1] * 6).array()
    assert a.shape == (7,) and a.dtype.name == "float64"


def test_help_reads_like_a_manual_page():
    text = pydoc.render_doc(rskavi.Robot, renderer=pydoc.plaintext)
    for words in ("move_joint", "rad", "wait=False", "Motion", "stream", "RobotError",
                  "connect", "ConnectionLostError"):
        assert words in text, words
    for name in ("move_joint", "move_line", "move_line_to", "move_track", "startup",
                 "joint_positions", "flange_pose", "stream", "events"):
        assert getattr(rskavi.Robot, name).__doc__, name


def test_one_base_class_for_every_error():
    for cls in (rskavi.ConnectionLostError, rskavi.RobotTimeoutError, rskavi.ParameterError,
                rskavi.RefusedError, rskavi.MotionInterruptedError, rskavi.KinematicsError):
        assert issubclass(cls, rskavi.RobotError)
    assert rskavi.error_class(10021) is rskavi.MotionInterruptedError
    assert rskavi.error_class(10001) is rskavi.RobotError
