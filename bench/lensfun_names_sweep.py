#!/usr/bin/env python3
"""Every entry of the installed Lensfun database through import-lensfun by name.

For each entry that `lens-correction lenses` lists, import-lensfun is asked
for its untranslated maker and model at its shortest focal length, and where
several entries answer to those names, with --profile-crop and then --mount
of the entry as well. An entry is reachable when the import chose exactly
that entry (it was imported, or refused for what the entry is rather than
for its name). Then, for cameras of crop factor 1, 1.5 and 2, how many are
refused for their lens type and for extrapolation. Not run in CI: a few
thousand runs of the tool, some minutes.

    bench/lensfun_names_sweep.py BUILD_DIR [--jobs N]
"""

import argparse
import collections
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

CROPS = ["1", "1.5", "2"]

# How import-lensfun says it could not choose one entry by the names.
NOT_CHOSEN = ("has no lens", "answer to", "several makers", "has the crop factor", "has the mount")


def number(value):
    return format(value, "g")


def run(tool, config, arguments):
    done = subprocess.run([tool, "import-lensfun", "--config", config, "--dry-run"] + arguments,
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def reason(status, output):
    if status == 0:
        return "imported"
    if any(text in output for text in NOT_CHOSEN):
        return "not chosen"
    if "is a lens of type" in output:
        return "type"
    if "% beyond the radius" in output:
        return "extrapolation"
    return "other"


def chosen_entry(entry, output):
    """Where the import printed its record: whether it names the entry itself."""
    values = dict(line.split("=", 1) for line in output.splitlines() if "=" in line)
    return (values.get("maker") == entry["maker"] and values.get("lens") == entry["model"]
            and abs(float(values.get("profile_crop", "nan")) - entry["crop_factor"]) < 1e-3)


def sweep(tool, config, entry):
    names = ["--maker", entry["maker"], "--lens", entry["model"], "--focal", number(entry["min_focal"])]
    choosers = [[], ["--profile-crop", number(entry["crop_factor"])]]
    if entry["mounts"]:
        choosers.append(choosers[-1] + ["--mount", entry["mounts"][0]])
    results = {}
    for chooser in choosers:
        status, output = run(tool, config, names + chooser + ["--crop-factor", CROPS[0]])
        why = reason(status, output)
        if why != "not chosen":
            reached = "lens=" not in output or chosen_entry(entry, output)
            results[CROPS[0]] = why
            for crop in CROPS[1:]:
                results[crop] = reason(*run(tool, config, names + chooser + ["--crop-factor", crop]))
            return reached, len(chooser) // 2, results
    return False, None, {}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    tool = os.path.join(options.build, "tools", "lens-correction")
    listed = subprocess.run([tool, "lenses", "--format", "json"], capture_output=True, text=True, check=True)
    entries = json.loads(listed.stdout)["lenses"]
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "camera", "etc",
                          "lens_correction", "q1785", "simulated-dome-camera.conf")
    directory = tempfile.mkdtemp(prefix="lensfun-names-sweep-")
    try:
        config = os.path.join(directory, "lens.conf")
        shutil.copy(source, config)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            swept = list(pool.map(lambda entry: sweep(tool, config, entry), entries))
    finally:
        shutil.rmtree(directory)

    calibrated = [e for e in entries if any(c["model"] in ("ptlens", "poly3") for c in e["calibrations"])]
    reached = sum(1 for r, _, _ in swept if r)
    print(f"entries={len(entries)}")
    print(f"entries_with_ptlens_or_poly3={len(calibrated)}")
    print(f"reachable={reached}")
    for options_needed, label in ((0, "by_maker_and_model"), (1, "with_profile_crop"), (2, "with_mount")):
        print(f"reachable_{label}={sum(1 for r, n, _ in swept if r and n == options_needed)}")
    for entry, (r, _, _) in zip(entries, swept):
        if not r:
            print(f"unreachable: {entry['maker']} '{entry['model']}' crop {entry['crop_factor']}", file=sys.stderr)
    for crop in CROPS:
        counts = collections.Counter(results.get(crop, "not chosen") for _, _, results in swept)
        for why in ("imported", "type", "extrapolation", "other", "not chosen"):
            print(f"crop_{crop}_{why.replace(' ', '_')}={counts[why]}")


if __name__ == "__main__":
    main()
