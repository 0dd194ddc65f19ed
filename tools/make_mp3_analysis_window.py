#!/usr/bin/env python3
"""Writes src/mp3/filterbank/analysis_window.inc: the analysis window of ISO/IEC 11172-3 Table C.1 in Q30.

Usage, from the repository's root: python3 tools/make_mp3_analysis_window.py TABLES_FOLDER
where TABLES_FOLDER holds mp3-polyphase-windows.txt (lines "i C[i] D[i] n", C as printed to nine decimals).
Each entry is round(C[i] x 2^30) of the printed decimal, halves away from zero, computed exactly.
"""
from decimal import Decimal, ROUND_HALF_UP
import pathlib
import sys


def main(folder):
    values = {}
    for line in (pathlib.Path(folder) / "mp3-polyphase-windows.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        i, c = line.split()[:2]
        # ROUND_HALF_UP rounds halves away from zero in the decimal module.
        values[int(i)] = int((Decimal(c) * 2**30).quantize(Decimal(1), rounding=ROUND_HALF_UP))
    window = [values[i] for i in range(512)]
    assert window[256] == 38419456 and window[1] == -512 and window[65] == 111617
    rows = [", ".join(str(v) for v in window[i:i + 8]) for i in range(0, 512, 8)]
    text = ["// Written by tools/make_mp3_analysis_window.py; do not edit.",
            "// ISO/IEC 11172-3 Table C.1 in Q30: round(C[i] x 2^30) of the printed C, halves away from zero.",
            "constexpr int32_t AnalysisWindow_PQMF_MP3_32s[512] = {",
            *("    " + r + "," for r in rows), "};", ""]
    pathlib.Path("src/mp3/filterbank/analysis_window.inc").write_text("\n".join(text))


if __name__ == "__main__":
    main(sys.argv[1])
