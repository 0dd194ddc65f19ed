#!/usr/bin/env python3
"""Writes the DTS synthesis prototypes as C++ source.

usage: make_dts_tables.py PROTOTYPES > src/transform/dts/dts_prototypes.h

PROTOTYPES lists, one line per tap n = 0..511, "n p0 p1": the two 512-tap interpolation prototypes of
ETSI TS 102 114 in single precision and natural order. Lines starting with '#' are comments.
"""
import sys


def as_float(text):
    """The decimal as written, which stands for the nearest float; checked to be a number."""
    float(text)
    return text


def main(path):
    taps = []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            n, p0, p1 = line.split()
            if int(n) != len(taps):
                raise ValueError(f"tap {n} out of order")
            taps.append((as_float(p0), as_float(p1)))
    if len(taps) != 512:
        raise ValueError("expected 512 taps")
    for n in range(256):
        if [float(p) for p in taps[n]] != [float(p) for p in taps[511 - n]]:
            raise ValueError(f"tap {n} breaks the symmetry")

    out = sys.stdout
    out.write("// Written by tools/make_dts_tables.py; do not edit.\n")
    out.write("#pragma once\n\n#include <array>\n\nnamespace kolac::dts {\n\n// clang-format off\n")
    names = ("PrototypeType0", "PrototypeType1")
    notes = ("without perfect reconstruction", "with perfect reconstruction")
    for which, (name, note) in enumerate(zip(names, notes)):
        out.write(f"// ETSI TS 102 114, the 512-tap interpolation prototype {note}, in natural order.\n")
        out.write(f"inline constexpr std::array<float, 512> {name} = {{\n")
        for row in range(0, 512, 6):
            cells = ", ".join(f"{taps[n][which]}f" for n in range(row, min(row + 6, 512)))
            out.write(f"    {cells},\n")
        out.write("};\n\n")
    out.write("// clang-format on\n\n}  // namespace kolac::dts\n")


if __name__ == "__main__":
    main(sys.argv[1])
