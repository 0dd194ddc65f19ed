#!/usr/bin/env python3
"""Writes the AAC tables that the standards list without a formula as C++ source.

usage: tools/make_aac_tables.py TABLES_DIR

TABLES_DIR holds the band offsets, the Huffman code books and the predictor band limits as text. The output goes
to src/aac/code_lists.h (the library) and examples/aac_decode/band_tables.h (the example, which sees only the
public header). Rerun it when the lists change; the build does not.
"""
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent


def rows(path):
    for line in path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            yield line.split()


def band_offsets(tables):
    bands = {"long": {}, "short": {}}
    for kind, index, _rate, count, *offsets in rows(tables / "aac-band-offsets.txt"):
        offsets = [int(v) for v in offsets]
        assert len(offsets) == int(count) + 1 and offsets[-1] == (1024 if kind == "long" else 128)
        bands[kind][int(index)] = offsets
    return bands


def offsets_source(bands, width):
    out = []
    for kind, name in (("long", "Long"), ("short", "Short")):
        out.append(f"// swb_offset of the {kind} window for each sampling index, ended by the window length.")
        out.append(f"inline constexpr int16_t BandOffsets{name}[12][{width[kind]}] = {{")
        for index in range(12):
            values = bands[kind][index]
            out.append("    {" + ", ".join(str(v) for v in values) + "},")
        out.append("};")
        out.append(f"inline constexpr uint8_t BandCount{name}[12] = {{"
                   + ", ".join(str(len(bands[kind][i]) - 1) for i in range(12)) + "};")
        out.append("")
    return out


def main():
    tables = pathlib.Path(sys.argv[1])
    bands = band_offsets(tables)
    width = {kind: max(len(v) for v in bands[kind].values()) for kind in bands}

    scale = [(int(i), int(n), code) for i, n, code in rows(tables / "aac-huffman-scale-factor.txt")]
    assert [i for i, _, _ in scale] == list(range(121))

    books = {b: [] for b in range(1, 12)}
    for book, index, length, code, *values in rows(tables / "aac-huffman-spectrum.txt"):
        assert int(length) == len(code)
        books[int(book)].append((int(index), code, [int(v) for v in values]))
    for book, entries in books.items():
        assert [i for i, _, _ in entries] == list(range(len(entries)))

    limits = {int(i): int(v) for i, _rate, v in rows(tables / "aac-predictor-band-limit.txt")}
    assert sorted(limits) == list(range(12))

    lib = ["// Written by tools/make_aac_tables.py from the lists of ISO/IEC 13818-7 and 14496-3. Do not edit.",
           "#pragma once", "", "#include <cstdint>", "", "// clang-format off", "namespace kolac::aac {", ""]
    lib += offsets_source(bands, width)
    lib.append("struct Code {")
    lib.append("    uint8_t length;")
    lib.append("    uint32_t bits;  // the code word in its low `length` bits")
    lib.append("    int8_t values[4];")
    lib.append("};")
    lib.append("")
    lib.append("// The scale-factor code book: entry i codes the difference i - 60.")
    lib.append("inline constexpr Code ScaleFactorCodes[121] = {")
    for i, n, code in scale:
        lib.append(f"    {{{n}, 0b{code}, {{{i - 60}}}}},")
    lib.append("};")
    lib.append("")
    lib.append("// The spectrum code books 1 to 11, each in index order; unsigned books hold magnitudes.")
    for book, entries in books.items():
        lib.append(f"inline constexpr Code SpectrumCodes{book}[{len(entries)}] = {{")
        for _i, code, values in entries:
            lib.append(f"    {{{len(code)}, 0b{code}, {{{', '.join(str(v) for v in values)}}}}},")
        lib.append("};")
    lib += ["", "}  // namespace kolac::aac", "// clang-format on", ""]
    (root / "src/aac/code_lists.h").write_text("\n".join(lib))

    ex = ["// Written by tools/make_aac_tables.py from the lists of ISO/IEC 13818-7 and 14496-3. Do not edit.",
          "#pragma once", "", "#include <cstdint>", "", "// clang-format off", "namespace examples::aac {", ""]
    ex += offsets_source(bands, width)
    ex.append("// The Main-profile predictor's band limit for each sampling index.")
    ex.append("inline constexpr int PredictorBandLimit[12] = {" + ", ".join(str(limits[i]) for i in range(12)) + "};")
    ex += ["", "}  // namespace examples::aac", "// clang-format on", ""]
    (root / "examples/aac_decode/band_tables.h").write_text("\n".join(ex))


if __name__ == "__main__":
    main()
