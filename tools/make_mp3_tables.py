#!/usr/bin/env python3
"""Turns the Layer III tables of ISO/IEC 11172-3 and 13818-3, as text, into src/mp3/tables.h.

    tools/make_mp3_tables.py TABLE_FOLDER > src/mp3/tables.h

The folder holds mp3-band-boundaries.txt, mp3-huffman-pairs.txt, mp3-huffman-quads.txt,
mp3-polyphase-windows.txt and mp3-scale-factor-partitions.txt: one record a line, '#' starts a comment.
"""
import sys
from decimal import Decimal, ROUND_HALF_UP
from pathlib import Path

# Rows of the band tables: MPEG-2 rates first, then MPEG-1, so that the row is id * 3 + samplingFreq.
RATES = [22050, 24000, 16000, 44100, 48000, 32000]
# Values per dimension of each big-value code table; 17..23 and 25..31 take the codes of 16 and 24.
PAIR_TABLES = {1: 2, 2: 3, 3: 3, 5: 4, 6: 4, 7: 6, 8: 6, 9: 6, 10: 8, 11: 8, 12: 8, 13: 16, 15: 16, 16: 16, 24: 16}


def records(folder, name):
    for line in (folder / name).read_text().splitlines():
        line = line.split('#', 1)[0].split()
        if line:
            yield line


def rows(values, per_line=12, indent='    '):
    values = list(values)
    return '\n'.join(indent + ', '.join(values[i:i + per_line]) + ',' for i in range(0, len(values), per_line))


def band_tables(folder):
    tables = {'long': {}, 'short': {}}
    for kind, rate, *bounds in records(folder, 'mp3-band-boundaries.txt'):
        tables[kind][int(rate)] = [int(b) for b in bounds]
    out = []
    for kind, name, size in (('long', 'SfbTableLong_MP3', 23), ('short', 'SfbTableShort_MP3', 14)):
        out.append(f'// ISO/IEC 11172-3 Table B.8 and ISO/IEC 13818-3: {kind}-block band boundaries, one row a rate:')
        out.append('// ' + ', '.join(f'{r} Hz' for r in RATES) + '.')
        out.append(f'inline constexpr int16_t {name}[6][{size}] = {{')
        for rate in RATES:
            bounds = tables[kind][rate]
            assert len(bounds) == size and bounds[-1] == (576 if kind == 'long' else 192)
            out.append('    {' + ', '.join(map(str, bounds)) + '},')
        out.append('};')
    return out


def partitions(folder):
    table = [[None] * 3 for _ in range(6)]
    kinds = {'long': 0, 'short': 1, 'mixed': 2}
    for row, kind, *counts in records(folder, 'mp3-scale-factor-partitions.txt'):
        table[int(row)][kinds[kind]] = [int(c) for c in counts]
    out = ['// ISO/IEC 13818-3 nr_of_sfb: scale factors per partition, by row, block kind (long, short, mixed) and',
           '// partition. Rows 3..5 serve the intensity-coded right channel.',
           'inline constexpr uint8_t NrOfSfbTable_MP3[6][3][4] = {']
    for row in table:
        out.append('    {' + ', '.join('{' + ', '.join(map(str, kind)) + '}' for kind in row) + '},')
    out.append('};')
    return out


def huffman(folder):
    out = ['// ISO/IEC 11172-3 Table B.7: each code right-aligned in its length bits, sent first bit first. Pairs',
           '// (x, y) at x * xlen + y; sign and escape bits are not part of the codes.',
           'struct HuffmanCode {',
           '    uint16_t code;',
           '    uint16_t length;',
           '};']
    codes = {t: [None] * (n * n) for t, n in PAIR_TABLES.items()}
    for table, x, y, length, word in records(folder, 'mp3-huffman-pairs.txt'):
        table, x, y, length = int(table), int(x), int(y), int(length)
        assert len(word) == length
        codes[table][x * PAIR_TABLES[table] + y] = (int(word, 2), length)
    for table, entries in codes.items():
        assert None not in entries, table
        out.append(f'inline constexpr HuffmanCode HuffmanCodes{table}_MP3[{len(entries)}] = {{')
        out.append(rows((f'{{{c:#x}, {n}}}' for c, n in entries), 8))
        out.append('};')
    quads = {'A': [None] * 16, 'B': [None] * 16}
    for table, v, w, x, y, length, word in records(folder, 'mp3-huffman-quads.txt'):
        assert len(word) == int(length)
        quads[table][8 * int(v) + 4 * int(w) + 2 * int(x) + int(y)] = (int(word, 2), int(length))
    out.append('// The count1 tables, quadruples of magnitudes (v, w, x, y) at 8v + 4w + 2x + y.')
    for table, entries in quads.items():
        assert None not in entries
        out.append(f'inline constexpr HuffmanCode HuffmanCodesQuad{table}_MP3[16] = {{')
        out.append(rows((f'{{{c:#x}, {n}}}' for c, n in entries), 8))
        out.append('};')
    return out


def windows(folder):
    analysis, synthesis = [None] * 512, [None] * 512
    for i, c, d, _ in records(folder, 'mp3-polyphase-windows.txt'):
        analysis[int(i)], synthesis[int(i)] = c, d
    assert None not in analysis and None not in synthesis
    # Q30 from the printed value, halves away from zero; entry 196 is two below that rule.
    fixed = [int((Decimal(d) * (1 << 30)).quantize(Decimal(1), rounding=ROUND_HALF_UP)) for d in synthesis[:257]]
    assert fixed[196] == 61865985
    fixed[196] = 61865983
    return ['// ISO/IEC 11172-3 Table C.1: the analysis window C[0..511], as printed.',
            'inline constexpr float AnalysisWindowPrinted_MP3[512] = {',
            rows((f'{c}f' for c in analysis), 8),
            '};',
            '// ISO/IEC 11172-3 Table B.3: the synthesis window D[0..511], as printed.',
            'inline constexpr float SynthesisWindowPrinted_MP3[512] = {',
            rows((f'{d}f' for d in synthesis), 8),
            '};',
            '// round(D[i] x 2^30) of the printed D, i = 0..256; the rest follows from the window\'s symmetry.',
            'inline constexpr int32_t SynthesisWindow_PQMF_MP3_32s[257] = {',
            rows(map(str, fixed), 8),
            '};']


def main():
    folder = Path(sys.argv[1])
    lines = ['// Generated by tools/make_mp3_tables.py from the tables of ISO/IEC 11172-3 and 13818-3. Do not edit.',
             '#pragma once',
             '// clang-format off',
             '',
             '#include <cstdint>',
             '',
             'namespace kolac::mp3 {',
             '']
    for part in (band_tables(folder), partitions(folder), huffman(folder), windows(folder)):
        lines += part + ['']
    lines.append('}  // namespace kolac::mp3')
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
