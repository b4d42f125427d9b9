#!/usr/bin/env python3
"""Writes the seed inputs of the fuzzing harnesses: corpus/<harness>/ holds
inputs that must pass, known/<harness>/ those of the trial loop's former faults.
Run from anywhere; it rewrites both folders."""

import json
import pathlib
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "data"
DEFAULT_RATES = [6.77718e-05, 6.64203e-05, 7.14221e-05, 7.27992e-05, 8.6483e-05,
                 6.0123e-05, 8.45783e-05, 5.78592e-05, 6.51966e-05, 3.72877e-05]


def matrix(ties):
    cells = [0] * 100
    for r, c in ties:
        cells[10 * r + c] = 1
    return cells


DEFAULT = matrix([(0, 1), (1, 0), (1, 2), (1, 3), (1, 4), (2, 1), (3, 1), (4, 1), (4, 5), (4, 7), (4, 9),
                  (5, 4), (5, 6), (6, 5), (7, 4), (7, 8), (8, 7), (9, 4)])
FULL = matrix([(r, c) for r in range(10) for c in range(10) if r != c])
UPPER = matrix([(0, 1), (1, 2), (2, 9)])  # one-sided ties only, 0 -> 1 -> 2 -> 9


def matrix_file(cells):
    return struct.pack("<100i", *cells)


def matrix_run(cells, start=0, end=9, bars=26, trials=50, repair=False, seed=1, tie=0.0, nodes=None):
    nodes = nodes if nodes is not None else [0.0] * 10
    return (matrix_file(cells) + bytes([start, end, bars // 2, trials, int(repair)]) +
            struct.pack("<I", seed) + struct.pack("<11d", tie, *nodes))


def cli(*args):
    return "\0".join(args).encode()


def network_file(**fields):
    contents = {"format": "netrel-network", "version": 1, "matrix": [DEFAULT[r * 10:r * 10 + 10] for r in range(10)],
                "node_rates": DEFAULT_RATES, "tie_rate": 2e-07, "start": 0, "end": 9, "trials": 5000,
                "intervals": 26, "repair": False, "repair_speed": 0.0005}
    if "matrix" in fields:
        cells = fields.pop("matrix")
        fields["matrix"] = [cells[r * 10:r * 10 + 10] for r in range(10)]
    contents.update(fields)
    return json.dumps(contents, ensure_ascii=False, indent=2).encode()


def network_file_2(**fields):
    contents = {"format": "netrel-network", "version": 2,
                "nodes": [{"rate": 1e-4 * (v + 1), "name": "Узел %d" % v} for v in range(12)],
                "ties": [{"a": v, "b": v + 1} for v in range(11)] + [{"a": 11, "b": 0, "one_way": True, "rate": 3e-6}],
                "tie_rate": 2e-07, "start": 0, "end": 7, "trials": 5000,
                "intervals": 26, "repair": False, "repair_speed": 0.0005}
    contents["nodes"][3]["place"] = [59.9, 30.3]
    contents.update(fields)
    return json.dumps(contents, ensure_ascii=False, indent=2).encode()


def pathes(cells, start, end):
    return bytes(cells) + bytes([start, end])


MIXED = [1e-17, 1e-14, 1, 5e-324, 0, 1e-17, 0.3, 5e-324, 1e-17, 1e-20]
ONE_BIG = [1e-20] * 5 + [1] + [1e-20] * 4

corpus = {
    "matrix_run": {
        "default": matrix_run(DEFAULT),
        "default_repair": matrix_run(DEFAULT, repair=True, seed=7),
        "full_3_to_8": matrix_run(FULL, start=3, end=8, trials=20, tie=0.01, nodes=DEFAULT_RATES),
        "upper": matrix_run(UPPER, trials=100),
        "short_file": matrix_file(DEFAULT)[:399],
        "cell_of_2": matrix_run([2 if x else 0 for x in DEFAULT]),
        "no_path": matrix_run(DEFAULT, start=3, end=3),
        "tiny_rates_tmin": matrix_run(DEFAULT, trials=200, nodes=[1e-14] * 10),
        "one_big_rate": matrix_run(FULL, trials=200, nodes=ONE_BIG),
        # Hardly any draw gives an interval below 1e10: many redraws per event.
        "tiny_rates_redraw": matrix_run(DEFAULT, trials=20, tie=1e-300, nodes=[1e-300] * 10),
    },
    "network_file": {
        "defaults": network_file(),
        "every_field": network_file(name="Сеть «Север»", notes="строка\nещё", repair=True, trials=1000000,
                                    intervals=499, start=3, end=8, tie_rate=0.1 + 0.2,
                                    positions=[[v / 9, 1 - v / 9] for v in range(10)]),
        "cells_beyond_0_and_1": network_file(matrix=[-2147483648, 2147483647, 2] + [0] * 97),
        "negative_rate": network_file(node_rates=[-1e-9] + DEFAULT_RATES[1:]),
        "unknown_key": network_file(repiar=True),
        "version_2_with_a_matrix": network_file(version=2),
        "version_2": network_file_2(),
        "version_2_ten_nodes": network_file_2(nodes=[{"rate": 1e-4}] * 10, ties=[{"a": 9, "b": 2, "rate": 1e-3}],
                                              kept_cells=[[4, 4, 1], [0, 3, -7]], end=2),
        "version_2_tie_to_nowhere": network_file_2(ties=[{"a": 0, "b": 12}]),
        "huge_number": b'{"format": "netrel-network", "version": 1, "tie_rate": 1e400}',
        "bad_json": b'{"format": "netrel-network",, }',
        "nested_deep": b'{"format":"netrel-network","version":' + b"[" * 100000 + b"]" * 100000 + b"}",
        "garbage_after_nul": network_file() + b"\0garbage",
        "duplicate_key": network_file()[:-1] + b', "trials": 7}',
        "text_after_object": network_file() + b"\n{}",
        "version_1_0": network_file(version=1.0),
        "long_node_name": network_file_2(nodes=[{"rate": 1e-4, "name": "ж" * 257}] * 12),
        "utf8_bom": b"\xef\xbb\xbf" + network_file_2(),
        "utf16": network_file().decode().encode("utf-16"),
        "key_with_nul": network_file(**{"re\0pair": True}),
    },
    "graph_file": {
        "abilene_gml": (DATA / "networks" / "Abilene.gml").read_bytes(),
        "abilene_graphml": (DATA / "networks" / "Abilene.graphml").read_bytes(),
        "interoute_loops_gml": (DATA / "networks" / "Interoute.gml").read_bytes(),
        "integer_keys": (DATA / "graphml" / "integer_keys.graphml").read_bytes(),
        "directed_gml": b"graph [ directed 1 node [ id 3 label \"K\xf6ln\" Latitude 50.9 Longitude 6.95 ] "
                        b"node [ id 1 ] edge [ source 1 target 3 ] edge [ source 3 target 1 ] "
                        b"edge [ source 3 target 3 ] ]",
        "edge_first_graphml": b'<graphml><key id="d0" for="node" attr.name="label" attr.type="string"/>'
                              b'<graph edgedefault="directed"><edge source="b" target="a"/>'
                              b'<node id="a"><data key="d0">A</data></node><node id="b"/></graph></graphml>',
        "unknown_node_gml": b"graph [ node [ id 0 ] node [ id 1 ] edge [ source 0 target 7 ] ]",
        "cut_graphml": (DATA / "networks" / "Abilene.graphml").read_bytes()[:3000],
        "utf16_graphml": (DATA / "networks" / "Abilene.graphml").read_text().replace("utf-8", "UTF-16", 1)
                         .encode("utf-16"),
        "utf16_gml": (DATA / "networks" / "Abilene.gml").read_text().encode("utf-16-be"),
        "big5_graphml": b'<?xml version="1.0" encoding="Big5"?><graphml><graph><node id="\xff\xff"/><node id="b"/>'
                        b'</graph></graphml>',
        "node_not_a_list_gml": b"graph [ node 5 node [ id 1 ] node [ id 2 ] ]",
        "long_label_gml": b'graph [ node [ id 0 label "' + b"x" * 16385 + b'" ] node [ id 1 ] ]',
        "long_name_graphml": b'<graphml><key id="l" for="node" attr.name="label" attr.type="string"/><graph>'
                             b'<node id="a"><data key="l">' + b"&amp;" * 300 + b'</data></node><node id="b"/>'
                             b'</graph></graphml>',
        "comment_gml": b"# " + b"[" * 20000 + b"\ngraph [ node [ id 0 ] node [ id 1 ] ]",
        "nan_latitude_gml": b"graph [ node [ id 0 Latitude nan Longitude 7 ] node [ id 1 ] edge [ source 0 target 1 ] ]",
        "nan_latitude_graphml": b'<graphml><key id="y" for="node" attr.name="Latitude" attr.type="double"/>'
                                b'<key id="x" for="node" attr.name="Longitude" attr.type="double"/><graph>'
                                b'<node id="a"><data key="y">NaN</data><data key="x">7</data></node><node id="b"/>'
                                b'</graph></graphml>',
    },
    "numbers": {
        "largest_shown": b"1.79769313486232E308",
        "largest_comma": b"-1,79769313486232E308",
        "beyond_largest": b"1.79769313486233E308",
        "underflow": b"1e-400",
        "minus_zero": b"-0",
        "subnormal": b"4.94065645841247E-324",
        "hex": b"$7FFFFFFF",
        "int_min": b"-2147483648",
        "blanks": b"  2,5E-7 ",
        "largest_bits": struct.pack("<d", 1.7976931348623157e308),
    },
    "cli": {
        "help": cli("--help"),
        "seeded_json": cli("--seed", "1", "--json"),
        "fractional_trials": cli("--trials", "1.5"),
        "underflow_tie_rate": cli("--tie-rate", "1e-400", "--paths", "--json"),
        "minus_zero": cli("--tie-rate", "-0", "--seed", "1", "--trials", "50", "--json"),
        "paths_ignore_trials": cli("--paths", "--trials", "-5", "--json"),
        "many_trials": cli("--trials", "1000000", "--seed", "3", "--json"),
        "repair": cli("--repair", "--repair-speed", "0", "--seed", "2", "--trials", "100", "--json"),
        "tiny_rates_tmin": cli("--node-rates", ",".join(["1e-14"] * 10), "--tie-rate", "0", "--trials", "200",
                               "--seed", "1", "--json"),
        "network_with_matrix": cli("--network", "a", "--matrix", "b"),
        "save_network_dropped": cli("--save-network", "/tmp/never-written.nrl.json", "--paths"),
        "tiny_rates_redraw": cli("--node-rates", ",".join(["1e-300"] * 10), "--tie-rate", "1e-300", "--trials",
                                 "20", "--json"),
        "exact_run": cli("--exact", "--seed", "1", "--trials", "50", "--json"),
        # At 0 nothing can have failed: every ratio of the importance is null.
        "exact_at_zero": cli("--paths", "--exact", "--at", "0", "--json"),
        "exact_infinite_mean": cli("--paths", "--exact", "--tie-rate", "0", "--node-rates", "0,0,1,1,0,1,1,1,1,0",
                                   "--json"),
        "network_file": cli("--network", "@network", "--seed", "5", "--json"),
        "network_override": cli("--network", "@network", "--no-repair", "--end", "2", "--seed", "5", "--json"),
        "exact_largest_tie_rate": cli("--paths", "--exact", "--tie-rate", "1.7976931348623157e308", "--json"),
        "exact_overflowing_tie_rates": cli("--exact", "--tie-rate", "6e307", "--seed", "1", "--json"),
        "exact_overflowing_node_rates": cli("--paths", "--exact", "--tie-rate", "0", "--node-rates",
                                            "1e308,1e308,0,0,0,0,0,0,0,0", "--json"),
        "flag_with_value": cli("--json=0", "--seed", "1"),
        "at_negative": cli("--paths", "--exact", "--at", "-1"),
        "capped_intervals": cli("--node-rates", ",".join(["1e-10"] * 10), "--tie-rate", "1e-10", "--trials", "50",
                                "--seed", "1", "--json"),
        "full_matrix": cli("--matrix", "@full", "--start", "2", "--end", "7", "--trials", "50", "--seed", "9",
                           "--json"),
        "one_big_rate": cli("--matrix", "@full", "--node-rates", ",".join(repr(x) for x in ONE_BIG), "--tie-rate",
                            "0", "--seed", "1", "--trials", "200", "--json"),
    },
    "pathes": {
        "default_0_9": pathes(DEFAULT, 0, 9),
        "full_0_9": pathes(FULL, 0, 9),
        "upper_0_9": pathes(UPPER, 0, 9),
        "upper_9_0": pathes(UPPER, 9, 0),
        "same_node": pathes(FULL, 4, 4),
        "cells_of_2": pathes([0xFE if x else 0 for x in FULL], 0, 9),
    },
}

known = {
    "matrix_run": {
        # (m - 1) * frtie overflows; -inf * 0 at t = 0 is a NaN on the chart.
        "nan_cast": matrix_run(UPPER, trials=200, tie=1.5e308, nodes=DEFAULT_RATES),
        # The running total rate drifts to zero and below while rates remain.
        "total_rate_drift": matrix_run(FULL, start=3, end=5, bars=40, trials=34, seed=2174057046, nodes=MIXED),
    },
    "cli": {
        "nan_cast": cli("--matrix", "@upper", "--tie-rate", "1.5e308", "--seed", "1", "--trials", "200", "--json"),
        "total_rate_drift": cli("--matrix", "@full", "--start", "3", "--end", "5", "--trials", "34", "--bars", "40", "--tie-rate", "0",
                                "--node-rates", ",".join(repr(x) for x in MIXED), "--seed", "2174057046",
                                "--json"),
    },
}

for folder, sets in (("corpus", corpus), ("known", known)):
    shutil.rmtree(HERE / folder, ignore_errors=True)
    for harness, inputs in sets.items():
        (HERE / folder / harness).mkdir(parents=True)
        for name, data in inputs.items():
            (HERE / folder / harness / name).write_bytes(data)
