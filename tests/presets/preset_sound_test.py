#!/usr/bin/python3
"""The corpus sound section's two spreads (scripts/preset-sound.py): the
copy spread counts the 0 dB run among the copies, each spread names the
widest track, and the section lists the presets over the aims under its
table, rows kept from earlier runs showing "-" and the rest of the file
untouched."""
import importlib.util
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
_spec = importlib.util.spec_from_file_location("preset_sound_script", os.path.join(ROOT, "scripts", "preset-sound.py"))
sound = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sound)


def copy_runs(lufs_at_minus20, lufs_at_minus10, lufs_at_plus6, vspread):
    """The spread runs of one track: its copies but the 0 dB one, then the
    level-change file."""
    return [{"lufs": lufs_at_minus20}, {"lufs": lufs_at_minus10}, {"lufs": lufs_at_plus6},
            {"vspread": vspread, "vlevels": [0.0] * 4}]


class Spreads(unittest.TestCase):
    def test_the_widest_track_of_each_spread_with_the_0_dB_run_among_the_copies(self):
        figures = {"tracks": [{"track": "choral-nunc"}, {"track": "pop-lincity"}]}
        # choral-nunc: the copies agree but its 0 dB run leaves 1.5 LU under
        # them; pop-lincity: the copies within 0.4 LU, the level changes wider.
        music = [{"lufs": -24.5}, {"lufs": -23.0}]
        runs = copy_runs(-23.0, -23.0, -23.0, 1.1) + copy_runs(-23.2, -23.0, -22.8, 2.4)
        sound.add_spreads(figures, music, runs)
        self.assertEqual(figures["tracks"][0]["copy_lufs"], [-23.0, -23.0, -24.5, -23.0])
        self.assertAlmostEqual(figures["copy_spread"], 1.5)
        self.assertEqual(figures["copy_spread_track"], "choral-nunc")
        self.assertAlmostEqual(figures["tracks"][1]["copy_spread"], 0.4)
        self.assertAlmostEqual(figures["vspread"], 2.4)
        self.assertEqual(figures["vspread_track"], "pop-lincity")


BEFORE = "# Report\n\nThe text before the section.\n"
AFTER = "\n## After\n\nThe text after the section.\n"


def row(request, copy=None, vspread=None):
    """A preset's figures as preset-sound.py's --json writes them."""
    f = {"request": request, "low": 0.1, "low_worst": 0.5, "mid": -0.1, "mid_worst": -0.4, "lufs": -16.0,
         "lufs_min": -16.5, "lufs_max": -15.5, "lra_kept": 0.5, "tp": -1.7, "tone60": -50.0, "tone1000": -60.0,
         "tone6000": -55.0, "drum": 6.0, "drum_in": 18.1, "flat": 0, "tracks": [{}] * 11}
    if copy is not None:
        f.update({"copy_spread": copy[0], "copy_spread_track": copy[1], "vspread": vspread[0],
                  "vspread_track": vspread[1]})
    return f


class Section(unittest.TestCase):
    def write(self, rows, keep=True):
        with tempfile.NamedTemporaryFile("w", suffix=".md", delete=False) as f:
            f.write(BEFORE + "\n" + self.old_section + AFTER)
            path = f.name
        try:
            sound.write_section(path, rows, 11, keep)
            with open(path) as f:
                return f.read()
        finally:
            os.remove(path)

    def setUp(self):
        # A section of the columns before the spreads, with a row of a
        # category that does not level.
        self.old_section = "\n".join([
            sound.SECTION_START, "", "## Sound on the calibration corpus", "",
            "| preset | bass | LUFS |", "|---|---:|---:|", "| Repair/Declip Light | +0.0 | -15.9 |", "",
            sound.SECTION_END])

    def table(self, text):
        return sound.section_rows(text)

    def test_the_presets_over_the_aims_are_listed_with_their_figures(self):
        text = self.write([
            row("Processing/A", (1.25, "choral-nunc"), (2.31, "jazz-city-blues")),
            row("Processing/B", (1.0, "pop-lincity"), (1.9, "choral-nunc")),   # at the aims: not over them
            row("Processing/C", (0.4, "pop-lincity"), (2.05, "orchestral-battle")),
            row("Broadcasting/D")])
        self.assertTrue(text.startswith(BEFORE + "\n" + sound.SECTION_START))
        self.assertTrue(text.endswith(sound.SECTION_END + AFTER))
        rows = self.table(text)
        self.assertEqual(rows["Processing/A"]["copy spread"], "1.25 (choral-nunc)")
        self.assertEqual(rows["Processing/A"]["level-change spread"], "2.31 (jazz-city-blues)")
        for request in ("Broadcasting/D", "Repair/Declip Light"):
            with self.subTest(request=request):
                self.assertEqual(rows[request]["copy spread"], "-")
                self.assertEqual(rows[request]["level-change spread"], "-")
        self.assertEqual(rows["Repair/Declip Light"]["LUFS"], "-15.9")
        aims = [line for line in text.split("\n") if line.startswith("Over the aims")]
        self.assertEqual(len(aims), 1)
        self.assertTrue(aims[0].endswith(
            ", 2 of the 3 presets measured: Processing/A: copy 1.25 (choral-nunc), level change 2.31 (jazz-city-blues); "
            "Processing/C: level change 2.05 (orchestral-battle)."), aims[0])

    def test_none_over_the_aims(self):
        text = self.write([row("Processing/B", (0.3, "pop-lincity"), (1.2, "choral-nunc"))], keep=False)
        self.assertNotIn("Repair/Declip Light", self.table(text))
        self.assertIn("level-change spread above 2.0 LU), 0 of the 1 presets measured: none.\n", text)


if __name__ == "__main__":
    sys.exit(unittest.main())
