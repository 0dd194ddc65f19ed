#!/usr/bin/env python3
"""Writes src/mp3/psycho/rate_tables.inc: the per-rate tables of the MP3 encoder's psychoacoustic model.

The partition bounds, the band conversion and the short-block masking factors are the model's design and are
listed here. The spreading function, the absolute thresholds and the mid/side factors follow from the bounds by
the formulas below, evaluated in double precision. Run from the repository's root: python3 tools/make_mp3_psycho_tables.py
"""
import math
import pathlib

RATES = {
    "44.1 kHz": dict(
        fs=44.1,
        longBounds=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37,
                    39, 41, 44, 47, 50, 53, 56, 59, 62, 66, 70, 74, 79, 84, 89, 95, 101, 108, 115, 122, 131, 140, 149,
                    159, 169, 180, 194, 208, 223, 243, 263, 284, 311, 338, 374, 447, 465],
        shortBounds=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 34,
                     37, 40, 43, 46, 50, 54, 59, 64, 69, 76, 83, 90, 109],
        longSfbPart=[0, 4, 7, 11, 14, 17, 18, 21, 24, 27, 30, 33, 36, 40, 43, 46, 49, 52, 55, 57, 59, 61],
        longSfbWeight=[2147483647, 2027224563, 835371139, 1788853878, 597000454, 1848983420, 178241142, 895500681,
                       1610612736, 416611827, 914828034, 994284929, 386547056, 1932735283, 1142461300, 807453851,
                       1181116006, 962072674, 1282047737, 766651662, 597000454, 85899345],
        shortSfbPart=[0, 3, 5, 8, 11, 15, 20, 23, 27, 30, 33, 36, 38],
        shortSfbWeight=[2147483647, 1788853878, 358629769, 1073741824, 1788853878, 1788853878, 1610612736, 895500681,
                        2027224563, 1342177280, 1503238553, 1788853878, 0],
        snrRuns=[(10, 0.15), (10, 0.18), (10, 0.20), (4, 0.25), (4, 0.30)],
    ),
    "48 kHz": dict(
        fs=48.0,
        longBounds=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36,
                    38, 40, 42, 45, 48, 51, 54, 57, 61, 65, 69, 73, 77, 82, 87, 92, 98, 105, 112, 120, 128, 136, 146,
                    156, 166, 179, 192, 206, 224, 242, 262, 287, 312, 347, 414, 481],
        shortBounds=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 33,
                     36, 39, 42, 46, 50, 55, 60, 65, 72, 79, 90, 107],
        longSfbPart=[0, 4, 7, 11, 14, 17, 19, 22, 24, 27, 30, 33, 36, 40, 43, 46, 49, 52, 54, 57, 59, 60],
        longSfbWeight=[2147483647, 2027224563, 835371139, 1788853878, 597000454, 775241596, 1251982966, 1969242505,
                       536870912, 1251982966, 755914244, 835371139, 805306368, 1838246002, 1312112508, 1803886264,
                       1681479696, 1752346656, 244813135, 1475321266, 1176821039, 197568495],
        shortSfbPart=[0, 3, 5, 8, 11, 15, 19, 22, 26, 30, 32, 35, 37],
        shortSfbWeight=[2147483647, 1788853878, 358629769, 1073741824, 1788853878, 1788853878, 895500681, 178241142,
                        118111600, 2057289334, 929860419, 1788853878, 820338753],
        snrRuns=[(10, 0.15), (10, 0.18), (10, 0.20), (4, 0.25), (3, 0.30)],
    ),
    "32 kHz": dict(
        fs=32.0,
        longBounds=[0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 39, 42, 45, 48, 51, 54, 57,
                    60, 63, 67, 71, 75, 80, 85, 90, 95, 100, 106, 112, 118, 126, 134, 142, 152, 162, 172, 184, 196, 209,
                    223, 237, 253, 273, 293, 316, 343, 370, 402, 439, 476, 488],
        shortBounds=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 33,
                     35, 38, 41, 44, 47, 50, 54, 58, 62, 67, 72, 78, 85, 92, 100, 110],
        longSfbPart=[0, 2, 4, 6, 7, 9, 11, 14, 16, 19, 22, 26, 30, 34, 37, 41, 44, 48, 51, 54, 56, 58],
        longSfbWeight=[2147483647, 1013612281, 1490353651, 1969242505, 298500227, 775241596, 1251982966, 1969242505,
                       536870912, 279172874, 358629769, 1312112508, 1120986464, 2076616687, 178241142, 822486237,
                       10737418, 1559073128, 1114544013, 1586990415, 249108103, 0],
        shortSfbPart=[0, 3, 5, 8, 11, 15, 20, 24, 29, 33, 37, 40, 41],
        shortSfbWeight=[2147483647, 1788853878, 358629769, 1073741824, 1788853878, 1788853878, 1610612736, 1610612736,
                        2027224563, 1342177280, 1133871366, 133143986, 0],
        snrRuns=[(10, 0.15), (10, 0.18), (10, 0.20), (4, 0.25), (4, 0.30), (2, 0.35), (1, 0.40)],
    ),
}

# The short-block masking factors in Q31, each the nearest of a level given to two decimals in dB.
SNR_Q31 = {0.15: 322053827, 0.18: 386570678, 0.20: 429466664, 0.25: 536946073, 0.30: 644212882, 0.35: 751675111,
           0.40: 858875347}

INT32_MAX = 2**31 - 1


def bark(f):
    """The critical-band rate of f kHz."""
    return 13 * math.atan(0.76 * f) + 3.5 * math.atan((f / 7.5) ** 2)


def partition_barks(bounds, fs, n):
    return [(bark(bounds[p] * fs / n) + bark((bounds[p + 1] - 1) * fs / n)) / 2 for p in range(len(bounds) - 1)]


def spreading(z):
    """Per target partition, the source range and the normalised weights, in Q31."""
    ranges, values = [], []
    for zp in z:
        row = []
        for k, zk in enumerate(z):
            dz = zk - zp
            t = 3 * dz if dz >= 0 else 1.5 * dz
            x = 8 * min((t - 0.5) ** 2 - 2 * (t - 0.5), 0)
            y = 15.811389 + 7.5 * (t + 0.474) - 17.5 * math.sqrt(1 + (t + 0.474) ** 2)
            if y > -60:
                row.append((k, 10 ** ((x + y) / 10)))
        first, end = row[0][0], row[-1][0] + 1
        assert end - first == len(row), "a spreading row with a gap"
        total = sum(w for _, w in row)
        ranges.append((first, end))
        values += [min(math.floor(2**31 * w / total), INT32_MAX) for _, w in row]
    return ranges, values


def six_digits(x):
    """x rounded to six significant digits, then truncated to an integer."""
    return int(float(f"{x:.6g}"))


def quiet(bounds, fs, n, scale):
    def level(k):
        f = min(max(k * fs / n, 0.05), 18.0)
        a = 3.64 * f**-0.8 - 6.8 * math.exp(-0.6 * (f - 3.4) ** 2) + 6 * math.exp(-0.15 * (f - 8.7) ** 2) + 0.0006 * f**4
        return 10 ** (a / 10)

    return [six_digits(scale * (bounds[p + 1] - bounds[p]) * min(level(k) for k in range(bounds[p], bounds[p + 1])))
            for p in range(len(bounds) - 1)]


def mld(z):
    return [min(INT32_MAX, math.floor(2**31 * 10 ** (1.5 * (1 - math.cos(math.pi * min(zp, 15.5) / 15.5)) - 3)))
            for zp in z]


def snr(runs, count):
    values = [SNR_Q31[factor] for length, factor in runs for _ in range(length)]
    assert len(values) == count - 1
    return values + [0]


def c_list(values, per_line=10):
    lines = [", ".join(str(v) for v in values[i:i + per_line]) for i in range(0, len(values), per_line)]
    return "{\n        " + ",\n        ".join(lines) + "}"


def main():
    out = ["// Written by tools/make_mp3_psycho_tables.py; do not edit.", ""]
    for name, r in RATES.items():
        tag = {"44.1 kHz": "44", "48 kHz": "48", "32 kHz": "32"}[name]
        zl = partition_barks(r["longBounds"], r["fs"], 1024)
        zs = partition_barks(r["shortBounds"], r["fs"], 256)
        lr, lv = spreading(zl)
        sr, sv = spreading(zs)
        fields = {
            "LongBounds": ("int16_t", r["longBounds"]),
            "ShortBounds": ("int16_t", r["shortBounds"]),
            "LongSpreadRange": ("int16_t", [v for pair in lr for v in pair]),
            "LongSpread": ("int32_t", lv),
            "ShortSpreadRange": ("int16_t", [v for pair in sr for v in pair]),
            "ShortSpread": ("int32_t", sv),
            "LongMld": ("int32_t", mld(zl)),
            "ShortMld": ("int32_t", mld(zs)),
            "LongQuiet": ("int64_t", quiet(r["longBounds"], r["fs"], 1024, 89.75)),
            "ShortQuiet": ("int64_t", quiet(r["shortBounds"], r["fs"], 256, 89.75 / 4)),
            "LongSfbPart": ("uint8_t", r["longSfbPart"]),
            "LongSfbWeight": ("int32_t", r["longSfbWeight"]),
            "ShortSfbPart": ("uint8_t", r["shortSfbPart"]),
            "ShortSfbWeight": ("int32_t", r["shortSfbWeight"]),
            "ShortSnr": ("int32_t", snr(r["snrRuns"], len(r["shortBounds"]) - 1)),
        }
        out.append(f"// {name}")
        for field, (ctype, values) in fields.items():
            out.append(f"constexpr {ctype} {field}{tag}[{len(values)}] = {c_list(values)};")
        out.append("")
    path = pathlib.Path("src/mp3/psycho/rate_tables.inc")
    path.write_text("\n".join(out))


if __name__ == "__main__":
    main()
