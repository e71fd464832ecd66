"""The module binds librskavi's functions when it is loaded: every rs_*
function and trace writer it calls is a strong reference that the library
defines, so a library that lacks one refuses to load instead of the call
failing later."""
import os
import subprocess

from conftest import BUILD_DIR

MODULE = os.path.join(BUILD_DIR, "lib", "libpy3kaviheron.so")
LIBRARY = os.path.join(BUILD_DIR, "lib", "librskavi.so")


def dynamic_symbols(path, which):
    out = subprocess.run(["nm", "-D", which, path], check=True, capture_output=True,
                         text=True).stdout
    return [line.split()[-2:] for line in out.splitlines() if line.strip()]


def from_library(name):
    return name.startswith("rs_") or "kavi_robot_logtrace" in name


def test_library_functions_are_bound_strongly():
    used = [(kind, name) for kind, name in dynamic_symbols(MODULE, "--undefined-only")
            if from_library(name)]
    assert used, "the module uses no library function"
    assert [name for kind, name in used if kind != "U"] == []
    defined = {name for _, name in dynamic_symbols(LIBRARY, "--defined-only")}
    assert [name for _, name in used if name not in defined] == []
