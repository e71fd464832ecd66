"""docs/tools/gen_reliability.py: every results file becomes a section, files
that are missing or broken are listed instead of failing the run, and cell
text cannot break the Markdown table."""
import importlib.util
import json
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "gen_reliability", os.path.join(HERE, "..", "..", "docs", "tools", "gen_reliability.py"))
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


def write(folder, name, content):
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        f.write(content if isinstance(content, str) else json.dumps(content))


def doc(section, rows, columns=("a", "b"), notes=()):
    return {"section": section, "generated": "2026-01-01T00:00:00Z", "columns": list(columns),
            "rows": rows, "notes": list(notes)}


def test_sections_in_fixed_order_then_others_and_missing_listed(tmp_path):
    write(tmp_path, "zz_extra.json", doc("Extra", [[1, 2]]))
    write(tmp_path, "fuzz.json", doc("Fuzzing", [["t", 10]]))
    write(tmp_path, "sanitizers.json", doc("Sanitizers", [["asan", 0]], notes=["a note"]))
    text = gen.generate(str(tmp_path))
    order = [text.index("## " + s) for s in ("Sanitizers", "Fuzzing", "Extra")]
    assert order == sorted(order)
    assert "- a note" in text
    missing = next(line for line in text.splitlines() if line.startswith("- Missing"))
    assert "soak.json" in missing and "fault_matrix.json" in missing
    assert "fuzz.json" not in missing


@pytest.mark.parametrize("content,expect", [
    ("{not json", "could not be read"),
    ([1, 2], "not a JSON object"),
    ({"section": "S", "rows": [1, 2]}, "every row must be a list"),
    ({"section": "S", "columns": "a,b"}, "must be lists"),
])
def test_broken_file_is_reported_and_the_rest_rendered(tmp_path, content, expect):
    write(tmp_path, "soak.json", content)
    write(tmp_path, "fuzz.json", doc("Fuzzing", [["t", 10]]))
    text = gen.generate(str(tmp_path))
    assert expect in text
    assert "## Fuzzing" in text
    assert "`soak.json`" not in text.split("- What ran:")[1].splitlines()[0]


def test_cells_cannot_break_the_table(tmp_path):
    write(tmp_path, "soak.json", doc("S", [["a|b", "line\nbreak", 0.1 + 0.2], ["short"]],
                                     columns=("x", "y", "z")))
    lines = [l for l in gen.generate(str(tmp_path)).splitlines() if l.startswith("| ")]
    assert lines[1] == "| a\\|b | line break | 0.3 |"
    assert lines[2] == "| short |  |  |"


def test_no_folder_still_writes_a_document(tmp_path):
    out = tmp_path / "reliability.md"
    assert gen.main(["gen", str(tmp_path / "absent"), str(out)]) == 0
    assert "nothing (no results)" in out.read_text()
