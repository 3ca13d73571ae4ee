#!/usr/bin/env python3
"""An account of its own over a run summary: closes every balance block by hand from the lines
the block prints and requires the block's printed error to agree.

    check_books.py [--binary PLUVO] PROJECT_DIR_OR_SUMMARY...
    check_books.py --continues FIRST.sum SECOND.sum
    check_books.py --halves WHOLE.sum FIRST.sum SECOND.sum
    check_books.py --splits --binary PLUVO [--with CARD]... PROJECT_DIR...
    check_books.py --help

A summary file (.sum) is read as it is. A project folder is copied to a scratch folder, each of
its project files is run there with the binary, and the summary each names is read.

The blocks closed: the global constituent blocks, the soil constituent blocks of each event, dry
spell and the run, the overland sediment classes, the channel sediment of each window and of the
run, the run's channel blocks (dissolved, and what is attached to the suspended sediment), the
groundwater block, and each window's whole-system water balance. A block closes when what it
opened with and took in equals what it ended with and gave out, every figure to the last digit it
prints; a signed line counts as an input when positive and as an output when negative. Any line of
a block that no rule counts is itself a fault: an error the reader cannot rebuild.

A consistent error is not enough: every error a block prints, or its lines give, must be near
zero, within 0.01 % of the water or mass its flows moved or 0.5 m3 of water (0.01 kg of mass),
whichever is larger (the run's surface error, printed as a share alone, against the water its
whole-system balance moved); so must each event's balance of its surface waters ("mass conservation
error"), rebuilt from its two lines of m3 (what they held and took in, what they hold and gave
out) and measured against what they held and took in, its printed share the one those lines give
(an event in which nothing moved prints 0). An exchange each event prints twice (the soil's, the streams' and the lakes'
with the aquifer, the tile drains') must be one figure on both sides, to the digits each prints.

With --continues, the stores the second summary's run opens with (the whole-system stores, each
sediment class in suspension, the sand and wash load in the channels) must be those the first's
ended with. With --halves, besides, what the two halves' runs took in and sent out (the run's
whole-system lines, and the flow lines of each global constituent block) adds up to the
uninterrupted run's, the first half opens with its stores and the second ends with them; so do
the run's totals ("Total ..." flows, "Initial volume ..." and "Final volume ..." stores), and the
halves name their events and dry spells as the uninterrupted run does, the window the split falls
in in both.

With --splits, each project of a folder is also split through its hotstart cards (END_TIME and
WRITE_SM_HOTSTART, WRITE_OV_HOTSTART, WRITE_CHAN_HOTSTART with streams; then the READ_ cards) in
its first storm and an hour after it, in the recession, and a long-term run also around every
event's end, the last one's included (the step before it, its step, the step after it, half an hour
after it and the next whole hour), in the dry spell after the first event and as the next storm begins (the events its
summary lists); from a START_DATE, its first storm is the first it holds, it is also split in the dry spell
before that storm, and its continuation leaves the START_DATE out: a continuation of a run that had ended takes
no step; both halves' blocks must close, the continuation must open with what the first half ended with, and
the halves must add up to the uninterrupted run as --halves says. Each --with card is added to every project run (a variant of a
shipped project: "SOIL_CON_TRANS" beside its nutrients, say).

Exit status 0 when every block closes, 1 otherwise (each fault is printed), 2 on bad usage or a
summary it cannot read; --help prints this text and exits 0.
"""
import os
import datetime
import re
import shutil
import subprocess
import sys
import tempfile

# A figure stands apart: the digits of a unit ("m3") or a word are none.
NUMBER = re.compile(r"(?<![A-Za-z0-9.])[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?(?![A-Za-z0-9])")


def figure_of(line):
    """The number closing a summary line (before an optional unit or 'percent')."""
    found = NUMBER.findall(line)
    return float(found[-1]) if found else None


def digits_of(line):
    """Half a unit of the last digit the line's figure prints."""
    found = NUMBER.findall(line)
    if not found or "." not in found[-1]:
        return 0.5
    return 0.5 * 10.0 ** -(len(found[-1]) - found[-1].index(".") - 1)


class Block:
    def __init__(self, kind, name, at):
        self.kind, self.name, self.at = kind, name, at
        self.of_run = False  # the run's own block of a kind the windows print too
        self.lines = []  # (label, figure, half a printed unit)
        self.errors = []  # (label, printed percent)


def label_of(line):
    """The label of a line: the text before its figure, without dots and the blanks about it."""
    found = list(NUMBER.finditer(line))
    text = line[: found[-1].start()] if found else line
    return text.replace(".", " ").strip() if re.search(r"\.{3}", text) else text.strip()


def starts(label, names):
    return any(label.startswith(n) for n in names)


# ---------------------------------------------------------------- the rules of each kind
# Each kind: the labels that are inputs (opening stores too), outputs (closing stores too),
# signed inputs, and the lines a block prints beside its balance (not counted).

GLOBAL = {
    "in": ["Total initial mass", "Point source inputs", "Precipitation inputs", "Soil mass in from groundwater",
           "Negative mass"],
    "out": ["Total final Mass", "Total mass out of system", "Mass decay loss"],
    "signed": ["Flux from GW to streams", "Exfiltration mass gain", "Soil sediment eroded(+)/dep(-)",
               "TVX gain/loss"],
    "beside": [],
}

RUN_SOIL = {
    "in": ["Initial Mass in Soil Column", "Mass added by infiltration", "Mass seepage up from GW"],
    "out": ["Final Mass in Soil Column", "Mass seepage down to GW", "Exfiltration mass loss", "Uptake from soil",
            "Soil decay mass", "TVX decay mass"],
    "signed": ["Sediment eroded(-)/deposited"],
    "beside": [],
}

EVENT_SOIL = {
    "in": ["Initial Mass in Soil Column", "Mass added by infiltration", "Mass seepage from water table",
           "Surface water exchange to soil", "TVX surface water exchange to soil"],
    "out": ["Final Mass in Soil Column", "Mass seepage to water table", "Exfiltration mass loss", "Soil decay mass",
            "Surface water exchange from soil", "TVX surface water exchange from soil"],
    "signed": ["Sediment eroded(-)/deposited(+)"],
    "beside": [],
}


EVENT_OVERLAND = {
    "in": ["Initial Dissolved Mass on Overland", "Point source mass gain", "Exfiltration gain", "Precipitation gain",
           "Uptake from soil (TVX)", "Gained from TVX kinetics", "Negative mass"],
    "out": ["Final Dissolved Mass on Overland", "Infiltration", "Outlet flux", "Lateral flow to streams", "Decay loss",
            "Loss to TVX kinetics", "Flux to lake", "Left on dried cells"],
    "signed": ["Uptake from soil", "Sediment source"],
    "beside": ["Final attached to susp seds", "Final total (attached+dissolved)", "Initial undissolved mass",
               "Final undissolved mass", "Attached entering channels", "Attached exiting outlet",
               "Attached entering lakes"],
}

RUN_OVERLAND = {
    "in": ["Initial Dissolved mass on ov", "Point source mass gain", "Exfiltration mass gain",
           "Precipitation mass gain", "Negative mass", "Mass gained from TVX kinetics"],
    "out": ["Final Dissolved mass on ov", "Mass loss to infiltration", "Mass loss to stream", "Outlet mass flux",
            "Mass decay loss on overland", "Mass lost to TVX kinetics", "Lateral flow to lake",
            "Left on dried cells"],
    "signed": ["Uptake from soil", "Sediment source"],
    "beside": ["Initial undissolved mass", "Final undissolved mass", "Attached to susp sediments",
               "Attached entering streams", "Attached exiting watershed"],
}


CHANNEL = {
    "in": ["Initial Dissolved Mass in Channels", "Initial Mass in Channels", "Mass gain from overland",
           "Point source mass gain", "Mass gained in TVX kinetics", "Mass gained from TVX kinetics",
           "Flow from lake to channel", "Flux from lake"],
    "out": ["Final Dissolved Mass in Channels", "Final Mass in Channels", "Exchange with lakes (-)", "Exchange with lake",
            "Flows to lake", "Flux to lake", "Outlet mass flux", "Mass decay loss", "Mass lost in TVX kinetics",
            "Mass lost to TVX kinetics"],
    "signed": ["Groundwater net mass gain(+)/loss(-)", "Groundwater mass gain/loss", "Exhange with sediments",
               "Exchange with sediment"],
    "beside": ["Dissolved"],
}


# The run's channel block of what is sorbed to the suspended sediment: it prints no error of its
# own, and closes from its lines.
CHANNEL_ATTACHED = {
    "in": ["Initial suspended", "Lateral flow into channels"],
    "out": ["Final suspended", "Exiting outlet"],
    "signed": ["Exchange with dissolved"],
    "beside": [],
}
CHANNEL_ATTACHED_LINES = CHANNEL_ATTACHED["in"] + CHANNEL_ATTACHED["out"] + CHANNEL_ATTACHED["signed"]


def close(block, rules, faults, where):
    """Closes one block by its rules; returns (in, out, slack) or None after a fault."""
    total_in = total_out = slack = 0.0
    for label, x, half in block.lines:
        if starts(label, rules["beside"]):
            continue
        if starts(label, rules["in"]):
            total_in += x
        elif starts(label, rules["out"]):
            total_out += x
        elif starts(label, rules["signed"]):
            if x > 0:
                total_in += x
            else:
                total_out -= x
        else:
            faults.append("%s: %s: the line \"%s\" is in no balance" % (where, block.name, label))
            return None
        slack += half
    return total_in, total_out, slack


def expect_closes(block, total_in, total_out, slack, printed, faults, where, denominator=None, digits=4):
    """The balance closes to its printing, and the printed percent is the balance's."""
    moved = max(total_in, total_out)
    if abs(total_in - total_out) > slack + 1e-6 * moved + 1e-9:
        faults.append("%s: %s: in %.6f against out %.6f (%.6f apart)" %
                      (where, block.name, total_in, total_out, total_in - total_out))
        return
    if printed is None:
        faults.append("%s: %s: no error line" % (where, block.name))
        return
    d = total_in if denominator is None else denominator
    if d <= 1e-16:
        want, room = 0.0, 0.5 * 10.0 ** -digits
    else:
        want = (total_in - total_out) / d * 100.0
        room = 0.5 * 10.0 ** -digits + slack / d * 100.0 + 1e-9
    if abs(printed - want) > room + 1e-6 * abs(want):
        faults.append("%s: %s: the printed error %.6f is not the balance's %.6f" % (where, block.name, printed, want))


# ---------------------------------------------------------------- reading the summary

# The headings that open a block: a line beginning with the text, the block named by what follows
# it; or a line that is the text, the block named as given.
NAMED_HEADINGS = [("global", "Contaminant Transport Global Summary for "),
                  ("run_soil", "Soil Constituent Transport Summary for "),
                  ("event_soil", "Soil Contaminant Transport Summary for "),
                  ("event_overland", "Overland Contaminant Transport Summary for "),
                  ("run_overland", "Overland Constituent Transport Summary for "),
                  ("channel", "Channel Contaminant Transport Summary for ")]
FIXED_HEADINGS = {"Overland Sediment Summary": ("overland_sediment", "overland sediment"),
                  "Channel sediment routing mass quantities": ("channel_sediment", "channel sediment"),
                  "GROUNDWATER CALCULATIONS": ("groundwater", "groundwater")}


def heading_of(line, s, blocks):
    """(kind, name) of the block a line opens, or None."""
    for kind, text in NAMED_HEADINGS:
        if line.startswith(text):
            return kind, line[len(text):].strip()
    if s in FIXED_HEADINGS:
        return FIXED_HEADINGS[s]
    # What is attached to the suspended sediment follows the channel's dissolved block.
    if s == "Attached" and blocks and blocks[-1].kind == "channel":
        return "channel_attached", blocks[-1].name + ", attached"
    if s.startswith("Whole-system balance of "):
        return "whole_system", s[len("Whole-system balance of "):].split(",")[0]
    return None


# The run's channel blocks follow this line; a nutrient's bears its window blocks' heading.
RUN_CHANNEL_HEADING = "*************   Channel Transport Summaries   ****************"


def read_blocks(text):
    """The blocks of a summary, in order."""
    blocks = []
    lines = text.split("\n")
    current = None
    run_channels = False
    for at, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        s = line.strip()
        if s == RUN_CHANNEL_HEADING:
            run_channels = True
        heading = heading_of(line, s, blocks)
        if heading is not None:
            current = Block(heading[0], heading[1], at)
            current.of_run = run_channels and heading[0] == "channel"
            blocks.append(current)
            continue
        if current is None or not s:
            continue
        x = figure_of(line)
        kind = current.kind
        if kind in ("global", "run_soil", "event_soil", "event_overland", "run_overland", "channel"):
            if (s.startswith("Contam mass balance error") or s.startswith("Soil mass balance error") or
                    s.startswith("Dissolved mass balance error")):
                current.errors.append((label_of(line), x))
                current = None
            elif x is not None:
                current.lines.append((label_of(line), x, digits_of(line)))
            elif s.startswith("Amounts are") or s.startswith("Dissolved"):
                continue
            elif kind in ("run_soil", "event_soil"):
                current = None
        elif kind == "overland_sediment":
            if s.startswith("Mass balance error for sediment"):
                current.errors.append((label_of(line), x))
            elif s.startswith("Total sediment") or s.startswith("Net sediment"):
                current.lines.append((label_of(line), x, digits_of(line)))
            elif s.startswith("NOTE:  Interactions between sediment"):
                current.lines.append(("NOTE " + s.split()[4], 0.0, 0.0))
            elif not (s.startswith("Quantities") or s.startswith("Reported errors")):
                current = None
        elif kind == "channel_sediment":
            # The events' and the dry spells' blocks pair window by window; the run's (no such line)
            # is one of its own.
            if s.startswith("Quanties are this Event"):
                current.name = "the event's channel sediment"
            elif s.startswith("Quantities are for this dry spell"):
                current.name = "the dry spell's channel sediment"
            elif s.startswith("Overall channel sediment mass cons. error:"):
                current.errors.append(("overall", x))
                current = None
            elif s.startswith("Mass conservation error for wash load:"):
                current.errors.append(("wash", x))
            elif s.startswith("Mass conservation error for sand load:"):
                current.errors.append(("sand", x))
            elif x is not None and s.endswith("m3"):
                current.lines.append((label_of(line), x, digits_of(line)))
        elif kind == "whole_system":
            if s.startswith("Whole-system balance error=") or s.startswith("Whole-system balance error ="):
                current.errors.append(("percent", x))
                current = None
            elif s.startswith("Whole-system") and x is not None:
                current.lines.append((s.split("=")[0].strip(), x, digits_of(line)))
        elif kind == "channel_attached":
            if x is not None and starts(label_of(line), CHANNEL_ATTACHED_LINES):
                current.lines.append((label_of(line), x, digits_of(line)))
            else:
                current = None
        elif kind == "groundwater":
            if s.startswith("Mass Balance error ="):
                current.errors.append(("percent", x))
                current = None
            elif x is not None:
                current.lines.append((re.split(r"[=+]|  ", s)[0].strip(), x, digits_of(line)))
    return blocks


def check_overland_sediment(block, faults, where):
    classes = {}
    for label, x, half in block.lines:
        m = re.match(r"(?:Total|Net) sediment (\d+) (.*)", label)
        if m:
            classes.setdefault(int(m.group(1)), []).append((m.group(2), x, half))
        elif label.startswith("NOTE "):
            classes.setdefault(int(label.split()[1]), []).append(("fine", 0.0, 0.0))
    errors = {}
    for label, x in block.errors:
        errors[int(label.split()[-1])] = x
    for k, lines in sorted(classes.items()):
        fine = any(label == "fine" for label, _, _ in lines)
        total_in = total_out = slack = 0.0
        for label, x, half in lines:
            if label.startswith("eroded from surface") or label.startswith("in suspension at start"):
                total_in += x
            elif (label.startswith("deposited on surface") or label.startswith("remaining in suspension") or
                  label.startswith("transported into channels") or label.startswith("routed through outlet") or
                  label.startswith("into superlinks")):
                total_out += x
            elif label.startswith("from overland to lakes"):
                if fine:
                    total_out += x
                else:
                    continue
            elif label == "fine":
                continue
            else:
                faults.append("%s: sediment %d: the line \"%s\" is in no balance" % (where, k, label))
                continue
            slack += half
        sub = Block("overland_sediment", "sediment %d" % k, block.at)
        # With lakes the fine classes' errors are accounting errors only (the summary says so).
        if fine:
            continue
        expect_closes(sub, total_in, total_out, slack, errors.get(k), faults, where)


def check_channel_sediment(block, faults, where):
    sand_in = sand_out = wash_in = wash_out = slack = 0.0
    for label, x, half in block.lines:
        l = label
        if l.startswith("Total sediment"):
            continue  # each class's delivery, shown beside the balances
        slack += half
        if l.startswith("Initial volume of sand in channels") or re.search(r"sand to chan from overland", l):
            sand_in += x
        elif l.startswith("Final sand in channels") or re.search(r"sand outlet discharge|sand from chan to lakes", l):
            sand_out += x
        elif l.startswith("Initial wash load in suspension") or re.search(r"wash-load to chan from overland|"
                                                                          r"wash-load from lake to chan", l):
            wash_in += x
        elif l.startswith("Final wash-load remaining") or re.search(r"wash-load outlet discharge|"
                                                                     r"wash-load from chan to lakes", l):
            wash_out += x
        else:
            faults.append("%s: channel sediment: the line \"%s\" is in no balance" % (where, l))
            return
    printed = dict(block.errors)
    for name, i, o in (("sand", sand_in, sand_out), ("wash", wash_in, wash_out),
                       ("overall", sand_in + wash_in, sand_out + wash_out)):
        expect_closes(Block("channel_sediment", "channel " + name, block.at), i, o, slack, printed.get(name), faults,
                      where, digits=6)


# A printed error is near zero or it is a fault: within 0.01 % of the water or mass that moved, or
# half a cubic metre of water (a hundredth of a kilogram of mass), whichever is larger.
TRUE_SHARE = 1e-4
WATER_ROOM = 0.5
MASS_ROOM = 0.01


def expect_true(name, error, moved, room, unit, faults, where):
    """A block's error, rebuilt from its lines, is near zero."""
    allowed = max(TRUE_SHARE * abs(moved), room)
    if abs(error) > allowed + 1e-9:
        faults.append("%s: %s: an error of %.2f %s, beyond the %.2f %s allowed of the %.2f %s that moved" %
                      (where, name, error, unit, allowed, unit, moved, unit))


def moved_of(block, rules):
    """What a block's flows moved: the larger of what its lines other than its stores took in and
    gave out (a signed line on the side of its sign)."""
    took = gave = 0.0
    for label, x, _ in block.lines:
        if opens(label) or closes(label) or starts(label, rules["beside"]):
            continue
        if starts(label, rules["in"]) or (starts(label, rules["signed"]) and x > 0):
            took += abs(x)
        else:
            gave += abs(x)
    return max(took, gave)


def check_whole_system(block, faults, where):
    v = {label: (x, half) for label, x, half in block.lines}
    needed = ["Whole-system stores at start", "Whole-system stores at end", "Whole-system inflow",
              "Whole-system outflow", "Whole-system balance error (m3)"]
    if any(n not in v for n in needed):
        faults.append("%s: whole-system balance of %s: lines missing" % (where, block.name))
        return
    start, end, inflow, outflow, error = (v[n][0] for n in needed)
    slack = sum(v[n][1] for n in needed)
    balance = start + inflow - end - outflow
    # A Sacramento run prints the opposite sign, as its overall error.
    if abs(balance - error) > slack + 1e-9 and abs(-balance - error) > slack + 1e-9:
        faults.append("%s: whole-system balance of %s: start + inflow - end - outflow = %.2f, printed %.2f" %
                      (where, block.name, balance, error))
        return
    expect_true("whole-system balance of " + block.name, error, max(inflow, outflow), WATER_ROOM, "m3", faults, where)


# The groundwater block: what the aquifer opened and ended with, and its net inputs (the pumping,
# leakage and tile lines are parts of them, printed beside), with the head and XY boundaries.
GROUNDWATER = {"GW volume start": "start", "GW volume end": "end", "Total inputs to groundwater": "net",
               "Flux across head boundaries": "in", "Gain from XY boundaries": "in", "Loss to XY boundaries": "out"}
GROUNDWATER_BESIDE = ["Sat/unsat. volume", "Exfiltration back on overland", "Recharge to groundwater",
                      "Leakage to deep aquifer", "Pumping", "To tile drains"]


def check_groundwater(block, faults, where):
    figures = {"start": 0.0, "end": 0.0, "net": 0.0, "in": 0.0, "out": 0.0}
    moved = slack = 0.0
    seen = set()
    for label, x, half in block.lines:
        name = label.rstrip("=+ ").strip()
        if name in GROUNDWATER:
            figures[GROUNDWATER[name]] += x
            seen.add(GROUNDWATER[name])
        elif not starts(name, GROUNDWATER_BESIDE):
            faults.append("%s: groundwater: the line \"%s\" is in no balance" % (where, name))
            return
        if name not in ("GW volume start", "GW volume end", "Total inputs to groundwater"):
            moved += abs(x)
        slack += half
    if not {"start", "end", "net"} <= seen:
        faults.append("%s: groundwater: lines missing" % where)
        return
    error = figures["end"] - figures["start"] - figures["net"] - figures["in"] + figures["out"]
    expect_true("groundwater", error, moved, max(WATER_ROOM, slack), "m3", faults, where)


# Exchanges an event prints twice: in its own summary (to a tenth of a cubic metre) and in its
# window's lines (to a hundredth). Both sides of each must agree to the digits they print.
EXCHANGES = [
    (("volume of groundwater recharge", "vol groundwater recharge"), "Recharge inputs to groundwater",
     "soil-aquifer exchange"),
    (("volume of gw to chan", "vol from gw to chan"), "Flux from gw to river", "stream-aquifer exchange"),
    (("volume of water from chan to gw", "vol from chan to gw"), "Flux from river to gw", "stream-aquifer exchange"),
    (("volume of gw to lakes", "vol from gw to lakes"), "Flux from gw to lakes", "lake-aquifer exchange"),
    (("volume of water from lakes to gw", "vol from lakes to gw"), "Flux from lakes to gw", "lake-aquifer exchange"),
]
# The tile drains' exchange: the event prints the superlink's and the other drains' apart, the
# window their sum.
TILE_LINES = ("volume of gw to tile drains", "volume of gw to non superlink tile drains")
TILE_WINDOW = "Volume of groundwater to tile drains"


def check_exchanges(text, faults, where):
    """Each event's exchanges as its summary prints them against its window's lines. A run continued
    from its hotstarts prints the whole of the event it continues and its window its own part: that
    event is held by the halves' check instead."""
    printed = {}  # window label -> [(at, event label, figure, half a unit)]
    window = None
    continued = re.search(r"^reading .*hotstart", text, re.M) is not None
    for at, raw in enumerate(text.split("\n"), 1):
        s = raw.strip()
        if re.fullmatch(r"Event \d+", s):
            window = s
            if continued:
                continued, printed = False, {}
            continue
        if window is not None:
            if not s or s.startswith("Water volumes"):
                if not s:
                    window, printed = None, {}
                continue
            label = s.split("=")[0].strip() if "=" in s else label_of(s)
            x = figure_of(s)
            for event_at, event_label, y, half in printed.get(label, []):
                if abs(x - y) > half + digits_of(s) + 1e-9:
                    name = ([n for _, w, n in EXCHANGES if w == label] + ["tile drains' exchange"])[0]
                    faults.append("%s:%d: the %s \"%s\" %s, but %s's \"%s\" %s (line %d)" %
                                  (where, at, name, label, NUMBER.findall(s)[-1], window, event_label,
                                   "%g" % y, event_at))
            continue
        if s.startswith("Event began on strict Julian date"):
            printed = {}
        for names, label, _ in EXCHANGES:
            if starts(s, names) and figure_of(s) is not None:
                printed.setdefault(label, []).append((at, s.split(":")[0].strip(), figure_of(s), digits_of(s)))
        if starts(s, TILE_LINES) and figure_of(s) is not None:
            tile = printed.setdefault(TILE_WINDOW, [(at, "volume of gw to tile drains", 0.0, 0.0)])
            tile[0] = (tile[0][0], tile[0][1], tile[0][2] + figure_of(s), tile[0][3] + digits_of(s))


def check_event_surface(text, faults, where):
    """Each event's balance of its surface waters ("mass conservation error"): what they held at its
    start and took in against what they hold at its end and gave out, from its two lines of m3. An
    event in which nothing moved prints 0 with a note; its lines must still agree."""
    taken = share = None
    for at, raw in enumerate(text.split("\n"), 1):
        s = raw.strip()
        if s.startswith("mass conservation error:"):
            share = (at, figure_of(s), digits_of(s))
        elif s.startswith("Mass input + original mass:"):
            taken = (figure_of(s), digits_of(s))
        elif s.startswith("Mass output + final mass:") and taken is not None:
            given, half = figure_of(s), digits_of(s)
            expect_true("the event's surface waters", taken[0] - given, taken[0], max(WATER_ROOM, taken[1] + half),
                        "m3", faults, "%s:%d" % (where, at))
            if share is not None and share[1] is not None:
                check_event_share(share, taken, (given, half), faults, where)
            taken = share = None


def check_event_share(share, taken, given, faults, where):
    """The event's printed share ("mass conservation error", percent of what its surface waters held
    and took in) is the share its two lines give (how near zero they are is asked of them): an event
    in which nothing moved lost nothing, and prints 0."""
    at, printed, rounding = share
    (held, held_half), (left, left_half) = taken, given
    if held > 0.0:
        want = (held - left) / held * 100.0
        room = (held_half + left_half) / held * 200.0 + rounding + 1e-9
    elif left == 0.0:
        want, room = 0.0, rounding + 1e-9
    else:
        return  # water made from nothing: its lines' error says so
    if abs(printed - want) > room:
        faults.append("%s:%d: the event's mass conservation error %.6f percent, but its lines give %.6f" %
                      (where, at, printed, want))


def check_summary(text, where):
    faults = []
    counts = {}
    for block in read_blocks(text):
        counts[block.kind] = counts.get(block.kind, 0) + 1
        at = "%s:%d" % (where, block.at)
        if block.kind in ("global", "run_soil", "event_soil", "event_overland", "run_overland", "channel"):
            rules = {"global": GLOBAL, "run_soil": RUN_SOIL, "event_soil": EVENT_SOIL, "event_overland": EVENT_OVERLAND,
                     "run_overland": RUN_OVERLAND, "channel": CHANNEL}[block.kind]
            if block.kind == "global" and (not block.name or "Dispersion" in block.name):
                faults.append("%s: a global block named \"%s\"" % (at, block.name))
            result = close(block, rules, faults, at)
            if result is None:
                continue
            printed = block.errors[0][1] if block.errors else None
            expect_closes(block, result[0], result[1], result[2], printed, faults, at)
        elif block.kind == "overland_sediment":
            check_overland_sediment(block, faults, at)
        elif block.kind == "channel_sediment":
            check_channel_sediment(block, faults, at)
        elif block.kind == "whole_system":
            check_whole_system(block, faults, at)
        elif block.kind == "groundwater":
            check_groundwater(block, faults, at)
        elif block.kind == "channel_attached":
            result = close(block, CHANNEL_ATTACHED, faults, at)
            if result is not None:
                total_in, total_out, slack = result
                expect_true(block.name, total_in - total_out, moved_of(block, CHANNEL_ATTACHED), max(MASS_ROOM, slack), "kg", faults,
                            at)
    check_event_surface(text, faults, where)
    check_exchanges(text, faults, where)
    check_run_shares(text, faults, where)
    return faults, counts


# The run's error of its surface waters, printed as a share alone: near zero too, the half cubic
# metre measured against the water the run's whole-system balance moved. (Its overall error is the
# whole-system balance's, whose lines are closed above.)
RUN_SHARES = ["Mass balance error of surface components ="]


def check_run_shares(text, faults, where):
    inflow, outflow = last_figures(text, "Whole-system inflow="), last_figures(text, "Whole-system outflow=")
    moved = max(inflow[-1], outflow[-1]) if inflow and outflow else 0.0
    allowed = max(TRUE_SHARE * 100.0, WATER_ROOM / moved * 100.0) if moved > 0.0 else TRUE_SHARE * 100.0
    for at, line in enumerate(text.split("\n"), 1):
        s = line.strip()
        for label in RUN_SHARES:
            if not s.startswith(label):
                continue
            x = figure_of(s)
            if x is not None and abs(x) > allowed + 1e-9:
                faults.append("%s:%d: the run's \"%s\" %.6f percent, beyond the %.6f percent allowed of the %.2f m3 "
                              "that moved" % (where, at, label[:-2], x, allowed, moved))


# ---------------------------------------------------------------- a continuation

def last_figures(text, label):
    return [figure_of(l) for l in text.split("\n") if l.strip().startswith(label) and figure_of(l) is not None]


def check_continuation(first, second, where):
    """The stores a continuation's run books open with (its last block of each kind, the run's) are
    what the run it continues ended with."""
    faults = []
    pairs = [("Whole-system stores at end", "Whole-system stores at start", 0.01)]
    for k in range(1, 10):
        pairs.append(("Total sediment %d remaining in suspension:" % k, "Total sediment %d in suspension at start:" % k,
                      1e-8))
    pairs.append(("Final sand in channels:", "Initial volume of sand in channels:", 1e-8))
    pairs.append(("Final wash-load remaining in suspension:", "Initial wash load in suspension:", 1e-8))
    for ended, opened, room in pairs:
        a, b = last_figures(first, ended), last_figures(second, opened)
        if not a or not b:
            continue
        if abs(a[-1] - b[-1]) > room + 1e-9 * abs(a[-1]):
            faults.append("%s: \"%s\" %.8f, but the continuation's \"%s\" %.8f" % (where, ended, a[-1], opened, b[-1]))
    return faults


# The blocks whose figures are their own window's (an event's, a dry spell's or the run's): the
# overland sediment summary counts from the run's start in every window, and is held by the join
# alone.
OWN_WINDOW_KINDS = ("whole_system", "event_soil", "event_overland", "channel", "run_soil", "run_overland", "global",
                    "channel_sediment")


KIND_NAMES = {"whole_system": "whole-system balance", "event_soil": "soil block", "event_overland": "overland block",
              "channel": "channel block", "run_soil": "run's soil block", "run_overland": "run's overland block",
              "global": "global block", "channel_sediment": "block", "run_channel": "run's channel block"}


def opens(label):
    return label.startswith("Initial") or label.startswith("Total initial") or label.endswith("at start")


def closes(label):
    return (label.startswith("Final") or label.startswith("Total final") or label.endswith("at end") or
            label.startswith("Attached to susp"))


def windows_of(text):
    """The blocks of a summary with figures of their own window, in order, by kind and name (the
    events' and dry spells' whole-system balances in one row, the run's in its own; so the run's
    channel blocks)."""
    rows = {}
    for b in read_blocks(text):
        if b.kind in OWN_WINDOW_KINDS:
            kind = "run_channel" if b.of_run else b.kind
            key = (kind, "the run" if b.kind == "whole_system" and b.name == "the run" else
                   "a window" if b.kind == "whole_system" else b.name)
            rows.setdefault(key, []).append({label: (x, half) for label, x, half in b.lines})
    return rows


def empty(window):
    """A window in which nothing moved and nothing changed (a first half's closing dry spell of no
    time)."""
    start = [x for label, (x, _) in window.items() if opens(label)]
    end = [x for label, (x, _) in window.items() if closes(label)]
    return (all(abs(x) <= half for label, (x, half) in window.items() if not opens(label) and not closes(label))
            and start == end)


def run_totals(text):
    """The run's totals ("Total ..." flows, "Initial volume ..." and "Final volume ..." stores) by label."""
    body = text.split("SIMULATION TOTALS")[-1].split("Whole-system balance of the run")[0] if "SIMULATION TOTALS" in text else ""
    return {l.split("=")[0].strip(): (figure_of(l), digits_of(l)) for l in body.split("\n")
            if "=" in l and figure_of(l) is not None and l.strip().startswith(("Total ", "Initial volume", "Final volume"))}


def check_run_totals(whole, first, second, where):
    """The run's totals of the halves: flows add up, the first opens and the second closes with the
    uninterrupted run's stores, and the second opens with what the first ended with."""
    faults = []
    w, a, b = run_totals(whole), run_totals(first), run_totals(second)
    for label, (x, half) in w.items():
        if label.startswith("Total ") and label in a and label in b:
            got, room = a[label][0] + b[label][0], half + a[label][1] + b[label][1]
        elif label.startswith("Initial") and label in a:
            got, room = a[label][0], half + a[label][1]
        elif label.startswith("Final") and label in b:
            got, room = b[label][0], half + b[label][1]
        else:
            continue
        if abs(got - x) > room + 1e-6 * abs(x):
            faults.append("%s: the run's \"%s\" %.2f in the halves, %.2f in the uninterrupted run" % (where, label, got, x))
    # The water still on its way from the soil to the aquifer is carried in the continuation's soils.
    waiting = a.get("Final volume between soil and aquifer", (0.0, 0.0))
    for label, (x, half) in a.items():
        opened = label.replace("Final", "Initial", 1)
        if label == "Final volume in soils":
            x, half = x + waiting[0], half + waiting[1]
        if label.startswith("Final") and opened in b and abs(b[opened][0] - x) > half + b[opened][1] + 1e-9 * abs(x):
            faults.append("%s: the run's \"%s\" %.2f, but the continuation's \"%s\" %.2f" % (where, label, x, opened,
                                                                                               b[opened][0]))
    return faults


WINDOW_HEADING = re.compile(r"^(Event \d+|Before event \d+|Between events \d+ and \d+|After event \d+|"
                            r"The run's dry spell)$", re.M)


def window_headings(text):
    """The headings of a long-term run's events and dry spells, in order."""
    return WINDOW_HEADING.findall(text)


def check_headings(whole, first, second, where):
    """The halves name their events and dry spells as the uninterrupted run names those windows: one
    after the other, the window the split falls in in both."""
    a, b = window_headings(first), window_headings(second)
    joined = a + (b[1:] if a and b and a[-1] == b[0] else b)
    w = window_headings(whole)
    if joined == w:
        return []
    return ["%s: the halves' windows %s, the uninterrupted run's %s" % (where, " | ".join(a) + " || " + " | ".join(b),
                                                                          " | ".join(w))]


def check_halves(whole, first, second, where):
    """The halves of a split run against the uninterrupted one: the join, and every window's lines:
    a window the split falls in opens with the uninterrupted window's stores in the first half and
    closes with them in the second, and its flows in the two halves add up to the uninterrupted
    window's; the windows before and after it are the uninterrupted run's. The run's own blocks
    are one such window."""
    faults = (check_continuation(first, second, where) + check_run_totals(whole, first, second, where) +
              check_headings(whole, first, second, where))

    def near(a, b, half):
        return abs(a - b) <= half + 1e-6 * max(abs(a), abs(b)) + 1e-9

    w_rows, a_rows, b_rows = windows_of(whole), windows_of(first), windows_of(second)
    for key, w in w_rows.items():
        a, b = list(a_rows.get(key, [])), b_rows.get(key, [])
        while a and len(a) + len(b) > len(w) + 1 and empty(a[-1]):
            a.pop()
        name = "the %s of %s" % (KIND_NAMES[key[0]], key[1])
        if len(a) + len(b) not in (len(w), len(w) + 1):
            faults.append("%s: %s: %d + %d windows in the halves, %d in the uninterrupted run" %
                          (where, name, len(a), len(b), len(w)))
            continue
        parted = len(a) - 1 if len(a) + len(b) == len(w) + 1 else None
        pairs = []  # (uninterrupted window, its index, [(half, window)])
        for k, window in enumerate(w):
            if parted is not None and k == parted:
                pairs.append((window, k, [("first", a[k]), ("second", b[0])]))
            elif k < len(a) and (parted is None or k < parted):
                pairs.append((window, k, [("first", a[k])]))
            else:
                pairs.append((window, k, [("second", b[k - len(a) + (1 if parted is not None else 0)])]))
        for window, k, halves in pairs:
            for label, (x, half) in window.items():
                got, room, counted = 0.0, half, []
                for which, h in halves:
                    if label not in h:
                        faults.append("%s: %s, window %d: \"%s\" missing in the %s half" % (where, name, k + 1, label,
                                                                                             which))
                        break
                    if len(halves) == 2 and ((opens(label) and which == "second") or
                                             (closes(label) and which == "first")):
                        continue
                    got += h[label][0]
                    room += h[label][1]
                    counted.append(which)
                else:
                    if not near(got, x, room):
                        faults.append("%s: %s, window %d: \"%s\" %.8g in the %s, %.8g in the uninterrupted run" %
                                      (where, name, k + 1, label, got,
                                       "halves" if len(counted) == 2 else counted[0] + " half", x))
    return faults


# ---------------------------------------------------------------- running projects

def summary_name(project):
    with open(project, encoding="latin-1") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2 and fields[0] == "SUMMARY":
                return fields[1]
    return None


def run_project(binary, folder, scratch, extra):
    """Runs every project file of a folder in a copy of it, with the extra cards after its own;
    returns [(name, summary text)]."""
    copy = os.path.join(scratch, os.path.basename(os.path.normpath(folder)))
    shutil.copytree(folder, copy)
    results = []
    for name in sorted(os.listdir(copy)):
        path = os.path.join(copy, name)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="latin-1") as f:
            if f.readline().strip() != "PLUVOPROJECT":
                continue
        if extra:
            with open(path, "a", encoding="latin-1") as f:
                f.write("".join(card + "\n" for card in extra))
        summary = summary_name(path)
        if summary is None:
            continue
        # A folder the project writes its maps into exists before the run.
        for d in ("out", "gw_out"):
            os.makedirs(os.path.join(copy, d), exist_ok=True)
        subprocess.run([binary, name], cwd=copy, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        target = os.path.join(copy, summary)
        if not os.path.isfile(target):
            results.append((os.path.join(folder, name), None))
            continue
        with open(target, encoding="latin-1") as f:
            results.append((os.path.join(folder, name), f.read()))
    return results


def project_lines(path):
    with open(path, encoding="latin-1") as f:
        return f.read().split("\n")


def card_fields(lines, name):
    """The fields after a card's name on its first line, or None."""
    for line in lines:
        fields = line.split()
        if fields and fields[0] == name:
            return fields[1:]
    return None


def long_term_start(lines):
    """A long-term run's START_DATE and START_TIME, or None (an event run's name its storm)."""
    date, time = card_fields(lines, "START_DATE"), card_fields(lines, "START_TIME") or ["0", "0"]
    if card_fields(lines, "LONG_TERM") is None or not date or int(date[0]) == 0:
        return None
    return datetime.datetime(int(date[0]), int(date[1]), int(date[2]), int(time[0]), int(time[1]))


def first_storm(folder, lines):
    """(start, end) of the project's first storm: a uniform rain's START_DATE, START_TIME and
    RAIN_DURATION, or the first and last record of the rain file's first event (in a long-term
    run, of the first that begins at or after its START_DATE: the run passes over the others)."""
    if card_fields(lines, "PRECIP_UNIF") is not None:
        date, time, duration = (card_fields(lines, c) for c in ("START_DATE", "START_TIME", "RAIN_DURATION"))
        if not date or not time or not duration:
            return None
        start = datetime.datetime(int(date[0]), int(date[1]), int(date[2]), int(time[0]), int(time[1]))
        return start, start + datetime.timedelta(minutes=float(duration[0]))
    rain = card_fields(lines, "PRECIP_FILE")
    if not rain:
        return None
    start = long_term_start(lines)
    times = []
    for line in project_lines(os.path.join(folder, rain[0])) + ["EVENT"]:
        fields = line.split()
        if fields and fields[0] == "EVENT" and times:
            if start is None or times[0] >= start:
                break
            times = []
        if fields and fields[0] in ("GAGES", "RATES") and len(fields) >= 6:
            times.append(datetime.datetime(*(int(x) for x in fields[1:6])))
    return (times[0], times[-1]) if times else None


def moment_of(jd):
    """A strict Julian date of the summary as the clock's date and time, to the nearest minute."""
    t = datetime.datetime(2000, 1, 1, 12) + datetime.timedelta(days=jd - 2451545.0)
    return (t + datetime.timedelta(seconds=30)).replace(second=0, microsecond=0)


def events_of(text):
    """(began, ended) of each event a long-term run's summary lists."""
    began, ended = (last_figures(text, "Event %s on strict Julian date" % w) for w in ("began", "ended"))
    return [(moment_of(b), moment_of(e)) for b, e in zip(began, ended)]


def loop_step(lines):
    """The run's loop step in seconds: ST_TIME_STEP when shorter than TIMESTEP."""
    step = float((card_fields(lines, "TIMESTEP") or ["60"])[0])
    short = float((card_fields(lines, "ST_TIME_STEP") or ["0"])[0])
    return short if 0.01 <= short < step else step


def split_moments(storm, whole, step=60.0, run_start=None):
    """Where a run is split (its END_TIME; the first half's last step is the first after it): in its
    first storm and an hour after it, in the recession; in a long-term run also around every event's
    end, the last one's included (the step before it, its step, the step after it, half an hour
    after it and the next whole hour), in the dry spell after the first event and as the next storm
    begins, and from a START_DATE before its first event, in the dry spell before it."""
    start, end = storm
    moments = [("in the storm", start + datetime.timedelta(minutes=int((end - start).total_seconds() // 120))),
               ("in the recession", end + datetime.timedelta(hours=1))]
    events = events_of(whole)
    step = datetime.timedelta(seconds=step)
    # The ends to the second: a run that steps in seconds may end an event between two minutes.
    ends = [(datetime.datetime(2000, 1, 1, 12) + datetime.timedelta(days=jd - 2451545.0, milliseconds=500)
             ).replace(microsecond=0) for jd in last_figures(whole, "Event ended on strict Julian date")]
    for k, ended in enumerate(ends):
        # The hour after the end: half an hour on, and at the next whole hour, where the weather's
        # and the evaporation's hour falls.
        hour = ended.replace(minute=0, second=0) + datetime.timedelta(hours=1)
        for shape, at in (("a step before event %d ends", ended - 2 * step), ("where event %d ends", ended - step),
                          ("a step after event %d ends", ended + step / 2), ("in the hour after event %d ends",
                                                                              ended + datetime.timedelta(minutes=30)),
                          ("on the hour after event %d ends", hour)):
            moments.append((shape % (k + 1), at.replace(second=0, microsecond=0)))
    if len(events) > 1:
        spell = events[1][0] - events[0][1]
        moments += [("in a dry spell", (events[0][1] + spell / 2).replace(second=0)),
                    ("before a storm", events[1][0])]
    if run_start is not None and events and run_start < events[0][0]:
        moments.append(("in the dry spell before the first event", (run_start + (events[0][0] - run_start) / 2).replace(
            second=0, microsecond=0)))
    kept, seen = [], set()
    for shape, at in moments:
        if at not in seen:
            seen.add(at)
            kept.append((shape, at))
    return kept


def run_summary(binary, folder, name, lines):
    """Writes a project file and runs it; returns its summary text, or None when it failed."""
    with open(os.path.join(folder, name), "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")
    summary = summary_name(os.path.join(folder, name))
    target = os.path.join(folder, summary)
    if os.path.exists(target):
        os.remove(target)
    r = subprocess.run([binary, name], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
    if r.returncode != 0 or not os.path.isfile(target):
        return None
    with open(target, encoding="latin-1") as f:
        return f.read()


def split_project(binary, folder, name, extra, whole, scratch):
    """Splits one project's run (with the extra cards) in its first storm and in the recession
    after it; returns (faults, blocks read)."""
    lines = [l for l in project_lines(os.path.join(folder, name)) if l.strip()] + extra
    storm = first_storm(folder, lines)
    where = os.path.join(folder, name)
    if storm is None:
        return ["%s: no storm found to split the run in" % where], 0
    streams = card_fields(lines, "CHANNEL_INPUT") is not None
    faults, read = [], 0
    start = long_term_start(lines)
    # A long-term continuation goes on at the time its hotstarts hold: its START_DATE is left out.
    going_on = [l for l in lines if start is None or l.split()[0] not in ("START_DATE", "START_TIME")]
    for shape, at in split_moments(storm, whole, loop_step(lines), start):
        copy = os.path.join(scratch, "split-%d" % len(os.listdir(scratch)))
        shutil.copytree(folder, copy)
        for d in ("out", "gw_out"):
            os.makedirs(os.path.join(copy, d), exist_ok=True)
        stamp = at.strftime("%Y %m %d %H %M")
        first = run_summary(binary, copy, "first.prj", lines + [
            "END_TIME " + stamp, "WRITE_SM_HOTSTART sm.hot", "WRITE_OV_HOTSTART ov.hot"] +
            (["WRITE_CHAN_HOTSTART ch"] if streams else []))
        second = run_summary(binary, copy, "second.prj", going_on + ["READ_SM_HOTSTART sm.hot", "READ_OV_HOTSTART ov.hot"] +
                             (["READ_CHAN_HOTSTART ch"] if streams else [])) if first is not None else None
        here = "%s split %s (%s)" % (where, shape, stamp)
        if first is None or second is None:
            faults.append("%s: the %s half failed" % (here, "first" if first is None else "second"))
            continue
        for half, text in (("first half", first), ("second half", second)):
            found, counts = check_summary(text, "%s, %s" % (here, half))
            faults += found
            read += sum(counts.values())
        faults += check_halves(whole, first, second, here)
    return faults, read


def usage():
    print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
    return 2


def read_summaries(names):
    """The texts of the summaries named, or None (said) when one cannot be read."""
    texts = []
    for name in names:
        try:
            with open(name, encoding="latin-1") as f:
                texts.append(f.read())
        except OSError as e:
            print("check_books: cannot read %s: %s" % (name, e.strerror or e), file=sys.stderr)
            return None
    return texts


def main(argv):
    binary = None
    splits = False
    extra = []
    targets = []
    k = 1
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    # Each comparison takes its summaries and nothing else: a stray argument is a mistake, not a target.
    summaries = {"--halves": 3, "--continues": 2}
    if len(argv) > 1 and argv[1] in summaries and len(argv) != 2 + summaries[argv[1]]:
        return usage()
    if len(argv) == 5 and argv[1] == "--halves":
        texts = read_summaries(argv[2:])
        if texts is None:
            return 2
        faults = check_halves(texts[0], texts[1], texts[2], argv[4])
        for f in faults:
            print(f)
        print("check_books: %d faults between the halves" % len(faults))
        return 1 if faults else 0
    if len(argv) == 4 and argv[1] == "--continues":
        texts = read_summaries(argv[2:])
        if texts is None:
            return 2
        faults = check_continuation(texts[0], texts[1], argv[3])
        for f in faults:
            print(f)
        print("check_books: %d faults at the join" % len(faults))
        return 1 if faults else 0
    while k < len(argv):
        if argv[k] == "--with" and k + 1 < len(argv):
            extra.append(argv[k + 1])
            k += 2
            continue
        if argv[k] == "--splits":
            splits = True
            k += 1
            continue
        if argv[k] == "--binary" and k + 1 < len(argv):
            binary = argv[k + 1]
            k += 2
            continue
        # An option it does not know (or one missing its value) is no summary to open.
        if argv[k].startswith("-"):
            return usage()
        targets.append(argv[k])
        k += 1
    if not targets:
        return usage()
    if binary is not None:
        binary = os.path.abspath(binary)
    faults = []
    checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        for target in targets:
            if os.path.isdir(target):
                if binary is None:
                    print("check_books: a project folder needs --binary", file=sys.stderr)
                    return 2
                for name, text in run_project(binary, target, scratch, extra):
                    if text is None:
                        faults.append("%s: the run wrote no summary" % name)
                        continue
                    f, counts = check_summary(text, name)
                    faults += f
                    checked += sum(counts.values())
                    if splits:
                        with tempfile.TemporaryDirectory() as room:
                            f, read = split_project(binary, target, os.path.basename(name), extra, text, room)
                        faults += f
                        checked += read
            else:
                texts = read_summaries([target])
                if texts is None:
                    return 2
                found, counts = check_summary(texts[0], target)
                faults += found
                checked += sum(counts.values())
    for f in faults:
        print(f)
    print("check_books: %d blocks read, %d faults" % (checked, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
