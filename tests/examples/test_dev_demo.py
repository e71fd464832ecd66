"""./dev demo builds what the demo runs and nothing else.

The script runs with stand-ins for cmake and dpkg-query first on PATH: the
stand-in cmake records its arguments and fails the build step, so the script
stops before it would start the simulator.
"""
import os
import pathlib
import stat
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


def build_commands(tmp_path, command):
    log = tmp_path / "cmake.log"
    stand_in(tmp_path, "cmake",
             'echo "$*" >>"%s"\ncase "$1" in --build) exit 3 ;; esac\nexit 0\n' % log)
    stand_in(tmp_path, "dpkg-query", "echo 'install ok installed'\n")
    env = dict(os.environ, PATH="%s:%s" % (tmp_path, os.environ["PATH"]))
    # Under a sanitizer run the tests preload its runtime; the shell script
    # and the stand-ins are no programs of ours and must run without it.
    env.pop("LD_PRELOAD", None)
    run = subprocess.run([str(ROOT / "dev"), command], cwd=str(tmp_path), env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    assert run.returncode == 3, run.stdout  # stopped at the stand-in's build step
    return [line.split() for line in log.read_text().splitlines() if line.startswith("--build")]


def targets(build):
    return build[build.index("--target") + 1:] if "--target" in build else []


def test_demo_builds_only_the_library_the_simulator_and_the_demo(tmp_path):
    builds = build_commands(tmp_path, "demo")
    assert len(builds) == 1, builds
    assert sorted(targets(builds[0])) == ["kavi-sim", "kavi_demo", "rskavi"], builds[0]


def test_test_builds_everything(tmp_path):
    builds = build_commands(tmp_path, "test")
    assert len(builds) == 1, builds
    assert targets(builds[0]) == [], builds[0]
