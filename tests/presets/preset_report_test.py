#!/usr/bin/python3
"""The preset report's expected misses: a miss the targets table's
"expected" rows name is listed apart and does not fail the report, any other
miss does; and the committed report (docs/PRESETS.md) holds no miss but the
expected ones."""
import importlib.util
import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_spec = importlib.util.spec_from_file_location("preset_report", os.path.join(ROOT, "scripts", "preset-report.py"))
report = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(report)

FIXTURE = (
    "# a comment\n"
    "pattern\tspread\thum50_drop\n"
    "Repair/*\t..1\t-\n"
    "Repair/Dehum*\t-\t20..\n"
    "expected\tRepair/Dehum*\thum50_drop, hum60_drop\tlearns the music too\n"
)


def table(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False)
    f.write(text)
    f.close()
    return f.name


class ExpectedMisses(unittest.TestCase):
    def setUp(self):
        self.path = table(FIXTURE)
        self.targets = report.read_targets(self.path)
        self.expected = report.read_expected_misses(self.path)

    def tearDown(self):
        os.remove(self.path)

    def split(self, request, figures):
        return report.split_misses(request, report.miss_entries(request, figures, self.targets), self.expected)

    def test_the_table_reads_targets_and_expected_rows_apart(self):
        self.assertEqual([p for p, _ in self.targets], ["Repair/*", "Repair/Dehum*"])
        self.assertEqual(self.expected, [("Repair/Dehum*", {"hum50_drop", "hum60_drop"}, "learns the music too")])

    def test_only_the_named_figure_of_the_matching_preset_is_expected(self):
        cases = [  # request, figures, (misses, expected misses) by figure
            ("Repair/Dehum Learning", {"spread": 0.5, "hum50_drop": 8.0}, ([], ["hum50_drop"])),
            ("Repair/Dehum Learning", {"spread": 26.0, "hum50_drop": 8.0}, (["spread"], ["hum50_drop"])),
            ("Repair/Dehum Learning", {"spread": 0.5, "hum50_drop": 25.0}, ([], [])),
            ("Repair/Declip Light", {"spread": 26.0, "hum50_drop": 8.0}, (["spread"], [])),
        ]
        for request, figures, (misses, known) in cases:
            with self.subTest(request=request, figures=figures):
                got_misses, got_known = self.split(request, figures)
                self.assertEqual([m.split()[0] for m in got_misses], misses)
                self.assertEqual([k.split()[0] for k in got_known], known)

    def test_an_expected_row_without_its_reason_is_refused(self):
        path = table("pattern\tspread\nexpected\tRepair/Dehum*\thum50_drop\t\n")
        try:
            with self.assertRaises(ValueError):
                report.read_expected_misses(path)
        finally:
            os.remove(path)


class CommittedReport(unittest.TestCase):
    def test_every_miss_in_the_report_is_an_expected_one(self):
        with open(os.path.join(ROOT, "docs", "PRESETS.md")) as f:
            text = f.read()
        self.assertRegex(text, r"\. 0 misses \(and \d+ expected, see the end\) over 105 presets\.")
        expected = report.read_expected_misses(os.path.join(ROOT, "scripts", "preset-targets.tsv"))
        category, presets = None, 0
        for line in text.split("\n"):
            if line.startswith("## "):
                category = line[3:].strip()
            if category not in report.CATEGORIES or not line.startswith("| ") or line.startswith("| preset |"):
                continue
            presets += 1
            request = category + "/" + line.split("|")[1].strip()
            cell = line.rstrip(" |").rsplit("|", 1)[1].strip()
            if cell == "none":
                continue
            for miss in cell.split("; "):
                with self.subTest(request=request, miss=miss):
                    self.assertTrue(miss.startswith("expected: "))
                    figure = miss[len("expected: "):].split()[0]
                    self.assertTrue(any(report.fnmatch.fnmatchcase(request, pattern) and figure in names
                                        for pattern, names, _ in expected))
        self.assertEqual(presets, 105)


if __name__ == "__main__":
    sys.exit(unittest.main())
