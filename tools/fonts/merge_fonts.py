#!/usr/bin/env python3
"""Merges the per-script subsets of the npm font packages (latin, latin-ext, cyrillic, cyrillic-ext)
into one TrueType file per family and weight, so that a family shows Latin and Cyrillic text alike.

Usage: merge_fonts.py <node_modules folder> <output folder>. Idempotent: existing outputs are kept.
"""
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

FAMILIES = {
    "public-sans": ("PublicSans", [400, 700]),
    "maven-pro": ("MavenPro", [400, 700]),
    "cormorant": ("Cormorant", [400, 600, 700]),
    "nunito": ("Nunito", [400, 700]),
    "montserrat": ("Montserrat", [400, 600]),
}
SUBSETS = ["latin", "latin-ext", "cyrillic", "cyrillic-ext"]


def main(modules, out):
    os.makedirs(out, exist_ok=True)
    for package, (name, weights) in FAMILIES.items():
        files = os.path.join(modules, "@fontsource", package, "files")
        if not os.path.isdir(files):
            print(f"merge_fonts: {package} is not installed; its family falls back to a system font")
            continue
        for weight in weights:
            target = os.path.join(out, f"{name}-{weight}.ttf")
            if os.path.exists(target):
                continue
            parts = [os.path.join(files, f"{package}-{s}-{weight}-normal.woff") for s in SUBSETS]
            parts = [p for p in parts if os.path.exists(p)]
            if not parts:
                continue
            with tempfile.TemporaryDirectory() as tmp:
                plain = []
                for i, p in enumerate(parts):
                    font = TTFont(p)
                    font.flavor = None
                    path = os.path.join(tmp, f"{i}.ttf")
                    font.save(path)
                    plain.append(path)
                Merger().merge(plain).save(target + ".part")
            os.replace(target + ".part", target)
            print(f"merge_fonts: {os.path.basename(target)}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
