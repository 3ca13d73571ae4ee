#!/usr/bin/env python3
"""Runs tools/check_books.py on small summaries, each holding one fault or none, and compares what
it prints and its exit status."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_books.py")


def global_block(name="Contaminant     1", initial="10.00", out="4.00", error="0.0000", extra=""):
    return ("\n \nContaminant Transport Global Summary for %s \n"
            "Amounts are total for simulations in (Kg) \n \n"
            "Total initial mass            %14s \n"
            "Total final Mass              %14s \n \n"
            "Point source inputs           %14s\n"
            "Precipitation inputs          %14s \n"
            "Flux from GW to streams       %14s \n"
            "%s"
            "Negative mass                 %14s \n"
            "Total mass out of system      %14s \n \n\n"
            "Contam mass balance error       %14s percent \n") % (
                name, initial, "10.50", "3.00", "1.50", "0.00", extra, "0.00", out, error)


OVERLAND_SEDIMENT = (
    "Overland Sediment Summary\n"
    "Total sediment 1 in suspension at start:         0.50000000 m3\n"
    "Total sediment 1 eroded from surface:            2.00000000 m3\n"
    "Total sediment 1 deposited on surface:           0.25000000 m3\n"
    "Total sediment 1 remaining in suspension:        %s m3\n"
    "Total sediment 1 transported into channels:      1.25000000 m3\n"
    "Mass balance error for sediment 1 %10.4f percent \n\n")

CHANNEL_SEDIMENT = (
    "Channel sediment routing mass quantities\n"
    "Total sediment 1 transported into channels:       1.25000000 m3\n\n"
    "Initial volume of sand in channels:              2.75000000 m3\n"
    "Total sand to chan from overland:                0.50000000 m3\n"
    "Total sand outlet discharge:                     0.25000000 m3\n"
    "Final sand in channels:                          3.00000000 m3\n\n"
    "%s"
    "Total wash-load to chan from overland:           1.25000000 m3\n"
    "Total wash-load outlet discharge:                0.75000000 m3\n"
    "Final wash-load remaining in suspension:         %s m3\n\n"
    "Total channel sediment mass-balance:\n"
    "Mass conservation error for wash load:     %10.6f percent\n"
    "Mass conservation error for sand load:     %10.6f percent\n"
    "Overall channel sediment mass cons. error: %10.6f percent\n")

WHOLE = (
    "Whole-system balance of the run, all stores against what entered and left the basin (m3):\n"
    "Whole-system stores at start=                         100.00\n"
    "Whole-system stores at end=                           %s\n"
    "Whole-system inflow=                                   50.00\n"
    "Whole-system outflow=                                  30.00\n"
    "Whole-system balance error (m3)=                        0.00\n"
    "Whole-system balance error=                           0.000000 percent of the water moved\n")

GROUNDWATER = (
    "GROUNDWATER CALCULATIONS \n\n"
    "GW volume start =                       1716.00 \n"
    "GW volume end =                         %s \n"
    "Sat/unsat. volume (into gw) =              0.00 \n"
    "Recharge to groundwater =                  6.00 \n"
    "Total inputs to groundwater=            -274.00 \n"
    "Flux across head boundaries=               0.00 \n"
    "Leakage to deep aquifer+                   0.00 \n"
    "Pumping                                  280.00 \n"
    "Gain from XY boundaries                    0.00 \n"
    "Loss to XY boundaries                      0.00 \n"
    "Mass Balance error =                       0.00 %%  \n")

ATTACHED = (
    "Channel Contaminant Transport Summary for Contaminant     1 \n"
    "Amounts are total for simulations in (Kg) \n \nDissolved\n"
    "Initial Mass in Channels                0.00 \n"
    "Final Mass in Channels                  0.00 \n \n"
    "Mass gain from overland                 5.00 \n"
    "Outlet mass flux                       10.00 \n"
    "Exchange with sediment                  5.00 \n\n"
    "Dissolved mass balance error           0.0000 percent \n\n"
    "Attached\n"
    "%s"
    "Lateral flow into channels             18.00 \n"
    "Final suspended                        38.00 \n"
    "Exchange with dissolved                -5.00 \n"
    "Exiting outlet                         10.00 \n\n")

EXCHANGE = (
    "Event began on strict Julian date:                    2459001.91666667\n"
    "volume of gw to chan:                              %s\n"
    "volume of gw to tile drains:                       0.5\n"
    "volume of gw to non superlink tile drains:         0.7\n"
    "Event 1\n"
    "Water volumes in cubic meters:\n"
    "Flux from gw to river=                                    1.26\n"
    "Volume of groundwater to tile drains                      %s\n\n")

CASES = [
    ("a closed global block", global_block(), 0, "check_books: 1 blocks read, 0 faults\n"),
    ("a global block that loses mass", global_block(out="3.00"), 1,
     "s.sum:3: Contaminant     1: in 14.500000 against out 13.500000 (1.000000 apart)\n"
     "check_books: 1 blocks read, 1 faults\n"),
    ("a global block whose printed error is not its balance's", global_block(error="0.5000"), 1,
     "s.sum:3: Contaminant     1: the printed error 0.500000 is not the balance's 0.000000\n"
     "check_books: 1 blocks read, 1 faults\n"),
    ("a global block closed with a term it prints beside", global_block(extra="Mass held aside             1.00 \n",
                                                                          out="5.00"), 1,
     "s.sum:3: Contaminant     1: the line \"Mass held aside\" is in no balance\n"
     "check_books: 1 blocks read, 1 faults\n"),
    ("a signed line counted on the side of its sign",
     global_block(extra="TVX gain/loss                          -1.00 \n", out="3.00"), 0,
     "check_books: 1 blocks read, 0 faults\n"),
    ("a global block named after no constituent", global_block(name="Dispersion coefficient"), 1,
     "s.sum:3: a global block named \"Dispersion coefficient\"\ncheck_books: 1 blocks read, 1 faults\n"),
    ("overland sediment opening in suspension", OVERLAND_SEDIMENT % ("1.00000000", 0.0), 0,
     "check_books: 1 blocks read, 0 faults\n"),
    ("overland sediment short by its opening", OVERLAND_SEDIMENT % ("0.50000000", 0.0), 1,
     "s.sum:1: sediment 1: in 2.500000 against out 2.000000 (0.500000 apart)\n"
     "check_books: 1 blocks read, 1 faults\n"),
    ("channel sediment with its opening wash load",
     CHANNEL_SEDIMENT % ("Initial wash load in suspension:                 0.25000000 m3 \n", "0.75000000", 0, 0, 0),
     0, "check_books: 1 blocks read, 0 faults\n"),
    ("channel sediment closed with an opening it does not print",
     CHANNEL_SEDIMENT % ("", "0.75000000", 0, 0, 0), 1,
     "s.sum:1: channel wash: in 1.250000 against out 1.500000 (-0.250000 apart)\n"
     "s.sum:1: channel overall: in 4.500000 against out 4.750000 (-0.250000 apart)\n"
     "check_books: 1 blocks read, 2 faults\n"),
    ("a whole-system balance that agrees", WHOLE % "120.00", 0, "check_books: 1 blocks read, 0 faults\n"),
    ("a whole-system balance that closes its lines but loses water", WHOLE.replace(
        "error (m3)=                        0.00", "error (m3)=                        5.00") % "115.00", 1,
     "s.sum:1: whole-system balance of the run: an error of 5.00 m3, beyond the 0.50 m3 allowed of the 50.00 m3 "
     "that moved\ncheck_books: 1 blocks read, 1 faults\n"),
    ("an aquifer whose stores agree with its inputs", GROUNDWATER % "1442.00", 0,
     "check_books: 1 blocks read, 0 faults\n"),
    ("an aquifer that lost more than it booked", GROUNDWATER % "1437.50", 1,
     "s.sum:1: groundwater: an error of -4.50 m3, beyond the 0.50 m3 allowed of the 286.00 m3 that moved\n"
     "check_books: 1 blocks read, 1 faults\n"),
    ("an attached block that opens with what was suspended",
     ATTACHED % "Initial suspended                      35.00 \n", 0, "check_books: 2 blocks read, 0 faults\n"),
    ("an attached block that does not", ATTACHED % "", 1,
     "s.sum:14: Contaminant     1, attached: an error of -35.00 kg, beyond the 0.02 kg allowed of the 18.00 kg that "
     "moved\ncheck_books: 2 blocks read, 1 faults\n"),
    ("an exchange printed twice as one figure", EXCHANGE % ("1.3", "1.20"), 0, "check_books: 0 blocks read, 0 faults\n"),
    ("an exchange printed twice as two", EXCHANGE % ("1.5", "1.35"), 1,
     "s.sum:7: the stream-aquifer exchange \"Flux from gw to river\" 1.26, but Event 1's \"volume of gw to chan\" 1.5 "
     "(line 2)\n"
     "s.sum:8: the tile drains' exchange \"Volume of groundwater to tile drains\" 1.35, but Event 1's \"volume of gw "
     "to tile drains\" 1.2 (line 3)\n"
     "check_books: 0 blocks read, 2 faults\n"),
    ("a whole-system balance that does not", WHOLE % "121.00", 1,
     "s.sum:1: whole-system balance of the run: start + inflow - end - outflow = -1.00, printed 0.00\n"
     "check_books: 1 blocks read, 1 faults\n"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        for name, text, status, expected in CASES:
            path = os.path.join(d, "s.sum")
            with open(path, "w") as f:
                f.write(text)
            r = subprocess.run([sys.executable, CHECKER, "s.sum"], cwd=d, capture_output=True, text=True)
            if r.returncode != status or r.stdout != expected:
                failures += 1
                print("FAIL %s: status %d (wanted %d)\n%s---- wanted\n%s" % (name, r.returncode, status, r.stdout,
                                                                            expected))
    # Summaries of runs whose books were consistent but not true, kept as the runs printed them: the
    # checker asks that each printed error be near zero, and fails every one.
    faults = os.path.join(os.path.dirname(os.path.dirname(CHECKER)), "tests", "tools", "books", "faults")
    untrue = [
        ("canopy_snow_at_end.sum",  # snow left on the trees as END_TIME stops the run, out of the stores
         "canopy_snow_at_end.sum:150: whole-system balance of the dry spell: an error of 1.78 m3, beyond the 0.50 m3 "
         "allowed of the 0.07 m3 that moved\n"
         "canopy_snow_at_end.sum:198: whole-system balance of the run: an error of 1.78 m3, beyond the 0.50 m3 "
         "allowed of the 36.00 m3 that moved\n"
         "canopy_snow_at_end.sum:194: the run's \"Mass balance error of surface components\" 2.634277 percent, beyond "
         "the 1.388889 percent allowed of the 36.00 m3 that moved\n"
         "check_books: 4 blocks read, 3 faults\n"),
        ("flux_boundary_pumping.sum",  # a type-6 cell booked as pumping more than its aquifer held
         "flux_boundary_pumping.sum:50: whole-system balance of the dry spell: an error of -6.17 m3, beyond the 0.50 "
         "m3 allowed of the 296.47 m3 that moved\n"
         "flux_boundary_pumping.sum:537: groundwater: an error of 1.80 m3, beyond the 0.50 m3 allowed of the 298.92 "
         "m3 that moved\n"
         "flux_boundary_pumping.sum:611: whole-system balance of the run: an error of -6.17 m3, beyond the 0.50 m3 "
         "allowed of the 466.50 m3 that moved\n"
         "check_books: 9 blocks read, 3 faults\n"),
        ("layered_recharge.sum",  # a layered soil's event recharge less the handover of every event before it
         "layered_recharge.sum:327: the soil-aquifer exchange \"Recharge inputs to groundwater\" -0.46, but Event 2's "
         "\"volume of groundwater recharge\" -0.4 (line 251)\n"
         "layered_recharge.sum:327: the soil-aquifer exchange \"Recharge inputs to groundwater\" -0.46, but Event 2's "
         "\"vol groundwater recharge (cu. m)\" -0.4 (line 297)\n"
         "check_books: 9 blocks read, 2 faults\n"),
        ("storm_over_streams.sum",  # streams over an aquifer given more than it held as a storm wakes them
         "storm_over_streams.sum:443: whole-system balance of the event: an error of -2430.31 m3, beyond the 0.50 m3 "
         "allowed of the 2464.13 m3 that moved\n"
         "storm_over_streams.sum:540: groundwater: an error of 363.60 m3, beyond the 0.50 m3 allowed of the 502.70 m3 "
         "that moved\n"
         "storm_over_streams.sum:614: whole-system balance of the run: an error of -2430.31 m3, beyond the 0.50 m3 "
         "allowed of the 2604.00 m3 that moved\n"
         "check_books: 9 blocks read, 3 faults\n"),
        ("storm_cuts_event.sum",  # a storm that cuts an event, the water infiltrated in its step out of the soil
         "storm_cuts_event.sum:281: whole-system balance of the event: an error of -122.53 m3, beyond the 3.04 m3 "
         "allowed of the 30409.53 m3 that moved\n"
         "check_books: 6 blocks read, 1 faults\n"),
        ("continued_event_channels.sum",  # a continued event closed before its first routing, its streams' water out
         "continued_event_channels.sum:117: the event's surface waters: an error of 108359.56 m3, beyond the 1027.50 "
         "m3 allowed of the 10275000.00 m3 that moved\n"
         "check_books: 6 blocks read, 1 faults\n"),
        ("lake_seepage.sum",  # a lake's seepage into the simulated aquifer counted as leaving the basin
         "lake_seepage.sum:52: whole-system balance of the dry spell: an error of -0.52 m3, beyond the 0.50 m3 "
         "allowed of the 4.89 m3 that moved\n"
         "lake_seepage.sum:216: whole-system balance of the dry spell: an error of -5.39 m3, beyond the 0.50 m3 "
         "allowed of the 72.00 m3 that moved\n"
         "lake_seepage.sum:633: whole-system balance of the run: an error of -5.96 m3, beyond the 0.50 m3 allowed "
         "of the 180.00 m3 that moved\n"
         "check_books: 9 blocks read, 3 faults\n"),
        ("sediment_continued.sum",  # a continuation's attached block without the suspended mass it opened with
         "sediment_continued.sum:456: Contaminant     1, attached: an error of -35.48 kg, beyond the 0.04 kg "
         "allowed of the 350.33 kg that moved\n"
         "check_books: 12 blocks read, 1 faults\n"),
        ("snow_calibration.sum",  # a snow calibration's rain and melt taken off the cells, booked nowhere
         "snow_calibration.sum:149: whole-system balance of the dry spell: an error of 6.73 m3, beyond the 0.50 m3 "
         "allowed of the 0.00 m3 that moved\n"
         "snow_calibration.sum:263: whole-system balance of the dry spell: an error of 47.06 m3, beyond the 0.50 m3 "
         "allowed of the 0.00 m3 that moved\n"
         "snow_calibration.sum:427: whole-system balance of the run: an error of 54.00 m3, beyond the 0.50 m3 allowed "
         "of the 54.00 m3 that moved\n"
         # the dry storm's event, in which nothing moved, printed as all of its water lost
         "snow_calibration.sum:323: the event's mass conservation error -100.000000 percent, but its lines give "
         "0.000000\n"
         "snow_calibration.sum:423: the run's \"Mass balance error of surface components\" 100.000000 percent, beyond "
         "the 0.925926 percent allowed of the 54.00 m3 that moved\n"
         "check_books: 8 blocks read, 5 faults\n"),
    ]
    for name, expected in untrue:
        r = subprocess.run([sys.executable, CHECKER, name], cwd=faults, capture_output=True, text=True)
        if r.returncode != 1 or r.stdout != expected:
            failures += 1
            print("FAIL %s: status %d (wanted 1)\n%s---- wanted\n%s" % (name, r.returncode, r.stdout, expected))
    # A continuation that opens with what the first run ended with, and one that does not.
    first = OVERLAND_SEDIMENT % ("1.00000000", 0.0)
    joins = [("a continuation that opens with the suspension left", first,
              OVERLAND_SEDIMENT.replace("0.50000000 m3\nTotal sediment 1 eroded", "1.00000000 m3\nTotal sediment 1 eroded")
              % ("1.50000000", 0.0), 0, "check_books: 0 faults at the join\n"),
             ("a continuation that opens with another store", first, OVERLAND_SEDIMENT % ("1.00000000", 0.0), 1,
              "b.sum: \"Total sediment 1 remaining in suspension:\" 1.00000000, but the continuation's "
              "\"Total sediment 1 in suspension at start:\" 0.50000000\ncheck_books: 1 faults at the join\n")]
    with tempfile.TemporaryDirectory() as d:
        for name, a, b, status, expected in joins:
            for file, text in (("a.sum", a), ("b.sum", b)):
                with open(os.path.join(d, file), "w") as f:
                    f.write(text)
            r = subprocess.run([sys.executable, CHECKER, "--continues", "a.sum", "b.sum"], cwd=d, capture_output=True,
                               text=True)
            if r.returncode != status or r.stdout != expected:
                failures += 1
                print("FAIL %s: status %d (wanted %d)\n%s---- wanted\n%s" % (name, r.returncode, status, r.stdout,
                                                                            expected))
    # The halves of a split run against the uninterrupted one: their flows add up, or the second
    # half counts again what the first sent out.
    def run_block(start, end, inflow, outflow):
        lines = (WHOLE % end).split("\n")
        for label, x in (("stores at start", start), ("inflow", inflow), ("outflow", outflow)):
            at = [n for n, l in enumerate(lines) if l.startswith("Whole-system " + label)][0]
            lines[at] = lines[at][:-len(x)] + x
        return "\n".join(lines)

    whole = run_block("100.00", "120.00", "50.00", "30.00")
    first = run_block("100.00", "110.00", "20.00", "10.00")
    halves = [("halves that add up", whole, first, run_block("110.00", "120.00", "30.00", "20.00"), 0,
               "check_books: 0 faults between the halves\n"),
              ("a continuation that counts the first half's outflow again", whole, first,
               run_block("110.00", "110.00", "30.00", "30.00"), 1,
               "c.sum: the whole-system balance of the run, window 1: \"Whole-system stores at end\" 110 in the second "
               "half, 120 in the uninterrupted run\n"
               "c.sum: the whole-system balance of the run, window 1: \"Whole-system outflow\" 40 in the halves, 30 in "
               "the uninterrupted run\n"
               "check_books: 2 faults between the halves\n")]
    # The run's totals: the water on its way to the aquifer is carried in the continuation's soils.
    def totals(soil_start, soil_end, waiting, discharge):
        return ("SIMULATION TOTALS\nInitial volume in soils=   %s\nFinal volume in soils=   %s\n"
                "Final volume between soil and aquifer=   %s\nTotal amount of discharge=   %s\n" %
                (soil_start, soil_end, waiting, discharge))

    whole, first = totals("100.00", "120.00", "0.00", "30.00"), totals("100.00", "109.00", "1.00", "10.00")
    halves += [("run totals that add up", whole, first, totals("110.00", "120.00", "0.00", "20.00"), 0,
                "check_books: 0 faults between the halves\n"),
               ("run totals whose discharge does not", whole, first, totals("110.00", "120.00", "0.00", "25.00"), 1,
                "c.sum: the run's \"Total amount of discharge\" 35.00 in the halves, 30.00 in the uninterrupted run\n"
                "check_books: 1 faults between the halves\n"),
               ("a continuation whose soils open without the water on its way", whole, first,
                totals("109.00", "120.00", "0.00", "20.00"), 1,
                "c.sum: the run's \"Final volume in soils\" 110.00, but the continuation's \"Initial volume in soils\" "
                "109.00\ncheck_books: 1 faults between the halves\n")]
    # The halves name their windows as the uninterrupted run: the spell the split falls in in both.
    def windows(*names):
        return "".join("\n\n%s\n" % n for n in names)

    whole = windows("Before event 2", "Event 2", "After event 2")
    halves += [("halves that name their windows as the run", whole, windows("Before event 2"),
                windows("Before event 2", "Event 2", "After event 2"), 0, "check_books: 0 faults between the halves\n"),
               ("a continuation that names its spell after a storm that did not run", whole, windows("Before event 2"),
                windows("Between events 1 and 2", "Event 2", "After event 2"), 1,
                "c.sum: the halves' windows Before event 2 || Between events 1 and 2 | Event 2 | After event 2, the "
                "uninterrupted run's Before event 2 | Event 2 | After event 2\n"
                "check_books: 1 faults between the halves\n")]

    # A dry spell's channel sediment and the run's, split inside the spell: each pairs with its own
    # kind of block, not the run's with a later spell's.
    def channel_sediment(spell, sand, wash):
        """A block of the spell's or the run's: (initial, in, out, final) of the sand and the wash load."""
        prefix, span = ("Dry spell", " this dry spell") if spell else ("Total", "")
        text = "Channel sediment routing mass quantities\n"
        if spell:
            text += "Quantities are for this dry spell \n"
        text += "Total sediment 1 transported into channels%s: %10.2f m3\n\n" % (span, wash[1])
        text += "Initial volume of sand in channels:        %16.8f m3\n" % sand[0]
        text += "%-43s%16.8f m3\n" % (prefix + " sand to chan from overland:", sand[1])
        text += "%-43s%16.8f m3\n" % (prefix + " sand outlet discharge:", sand[2])
        text += "Final sand in channels:                    %16.8f m3\n\n" % sand[3]
        text += "Initial wash load in suspension:           %16.8f m3 \n" % wash[0]
        text += "%-43s%16.8f m3\n" % (prefix + " wash-load to chan from overland:", wash[1])
        text += "%-43s%16.8f m3\n" % (prefix + " wash-load outlet discharge:", wash[2])
        text += "Final wash-load remaining in suspension:   %16.8f m3\n\n\n" % wash[3]
        return text + ("%s channel sediment mass-balance:\n" % prefix + "Mass conservation error for wash load:     "
                       "  0.000000 percent\nMass conservation error for sand load:       0.000000 percent\n"
                       "Overall channel sediment mass cons. error:   0.000000 percent\n\n")

    def spell_and_run(sand, wash):
        return channel_sediment(True, sand, wash) + channel_sediment(False, sand, wash)

    halves += [("a dry spell's channel sediment and the run's, split in the spell",
                spell_and_run((2.75, 0.5, 0.25, 3.0), (0.25, 1.25, 0.75, 0.75)),
                spell_and_run((2.75, 0.2, 0.1, 2.85), (0.25, 0.5, 0.25, 0.5)),
                spell_and_run((2.85, 0.3, 0.15, 3.0), (0.5, 0.75, 0.5, 0.75)), 0,
                "check_books: 0 faults between the halves\n")]
    # A nutrient's channel blocks of each window and of the run bear one heading: split where an
    # event ends, each half's run block pairs with the uninterrupted run's, not with a window's.
    def nutrient_channel(window, start, end, gained, sent):
        if window:
            return (" \nChannel Contaminant Transport Summary for Nitrite (NO2-) \nAmounts are total for %s in (Kg) \n"
                    " \nDissolved State Mass Balance... \n \n"
                    "Initial Dissolved Mass in Channels ...............  %16.2f\n"
                    "Final Dissolved Mass in Channels .................  %16.2f\n\n"
                    "Mass gain from overland ..........................  %16.2f\n"
                    "Point source mass gain ...........................              0.00\n"
                    "Mass gained in TVX kinetics ......................            0.0000\n\n"
                    "Outlet mass flux .................................  %16.2f\n"
                    "Mass lost in TVX kinetics ........................            0.0000\n\n"
                    "Contam mass balance error %% ......................            0.0000\n\n\n") % (
                        window, start, end, gained, sent)
        return ("\n\n *************   Channel Transport Summaries   **************** \n\n\n \n"
                "Channel Contaminant Transport Summary for Nitrite (NO2-) \n"
                "Amounts are total for simulations in (Kg) \n \nDissolved\n"
                "Initial Mass in Channels      %14.2f \nFinal Mass in Channels        %14.2f \n \n"
                "Mass gain from overland       %14.2f \nPoint source mass gain                  0.00 \n"
                "Outlet mass flux              %14.2f \nMass gained from TVX kinetics         0.000000 \n"
                "Mass lost to TVX kinetics             0.000000 \n\n"
                "Dissolved mass balance error               0.0000 percent \n\nAttached\n") % (start, end, gained, sent)

    event, spell = nutrient_channel("event", 0.0, 2.0, 5.0, 3.0), nutrient_channel("dry spell", 2.0, 1.0, 1.0, 2.0)
    halves += [("a nutrient's channel blocks split where an event ends", event + spell + nutrient_channel(None, 0.0, 1.0,
                                                                                                        6.0, 5.0),
                event + nutrient_channel(None, 0.0, 2.0, 5.0, 3.0), spell + nutrient_channel(None, 2.0, 1.0, 1.0, 2.0), 0,
                "check_books: 0 faults between the halves\n"),
               ("a continuation whose nutrient run block counts the first half's outflow again",
                event + spell + nutrient_channel(None, 0.0, 1.0, 6.0, 5.0), event + nutrient_channel(None, 0.0, 2.0,
                                                                                                     5.0, 3.0),
                spell + nutrient_channel(None, 2.0, 1.0, 1.0, 5.0), 1,
                "c.sum: the run's channel block of Nitrite (NO2-), window 1: \"Outlet mass flux\" 8 in the halves, 5 in "
                "the uninterrupted run\n"
                "check_books: 1 faults between the halves\n")]
    with tempfile.TemporaryDirectory() as d:
        for name, w, a, b, status, expected in halves:
            for file, text in (("w.sum", w), ("a.sum", a), ("c.sum", b)):
                with open(os.path.join(d, file), "w") as f:
                    f.write(text)
            r = subprocess.run([sys.executable, CHECKER, "--halves", "w.sum", "a.sum", "c.sum"], cwd=d,
                               capture_output=True, text=True)
            if r.returncode != status or r.stdout != expected:
                failures += 1
                print("FAIL %s: status %d (wanted %d)\n%s---- wanted\n%s" % (name, r.returncode, status, r.stdout,
                                                                            expected))
    # Where a run is split: a long-term run's summary adds the steps around every event's end, the
    # half hour after it and the next whole hour, the dry spell after the first and the next storm's start to the storm's own
    # two moments; an event run keeps those two.
    sys.path.insert(0, os.path.dirname(CHECKER))
    import check_books
    at = check_books.datetime.datetime
    storm = (at(2026, 6, 2, 14, 0), at(2026, 6, 2, 16, 0))
    listed = ("Event began on strict Julian date:   2461194.08333333\nEvent ended on strict Julian date:   2461194.74861111\n"
              "Event began on strict Julian date:   2461195.83333333\nEvent ended on strict Julian date:   2461196.39097222\n")
    # With 30 s steps, an END_TIME (whole minutes) leaves the last step at a minute and a half:
    # an event that ends on the minute is split a step before and a step after its end.
    moments = [("a long-term run", listed, [("in the storm", at(2026, 6, 2, 15, 0)),
                                             ("in the recession", at(2026, 6, 2, 17, 0)),
                                             ("a step before event 1 ends", at(2026, 6, 3, 5, 57)),
                                             ("a step after event 1 ends", at(2026, 6, 3, 5, 58)),
                                             ("in the hour after event 1 ends", at(2026, 6, 3, 6, 28)),
                                             ("on the hour after event 1 ends", at(2026, 6, 3, 6, 0)),
                                             ("a step before event 2 ends", at(2026, 6, 4, 21, 22)),
                                             ("a step after event 2 ends", at(2026, 6, 4, 21, 23)),
                                             ("in the hour after event 2 ends", at(2026, 6, 4, 21, 53)),
                                             ("on the hour after event 2 ends", at(2026, 6, 4, 22, 0)),
                                             ("in a dry spell", at(2026, 6, 3, 18, 59)),
                                             ("before a storm", at(2026, 6, 4, 8, 0))]),
               ("an event run", "Event began on 06/02/2026 at 14:00\n", [("in the storm", at(2026, 6, 2, 15, 0)),
                                                                       ("in the recession", at(2026, 6, 2, 17, 0))])]
    # From a START_DATE before its first event, also in the dry spell before it.
    moments.append(("a long-term run from a START_DATE", listed, moments[0][2] + [
        ("in the dry spell before the first event", at(2026, 6, 2, 7, 0))], at(2026, 6, 2, 0, 0)))
    for name, text, expected, *start in moments:
        got = check_books.split_moments(storm, text, 30.0, *start)
        if got != expected:
            failures += 1
            print("FAIL %s: split at %s, wanted %s" % (name, got, expected))
    # Usage without a target, and a comparison given more or fewer summaries than it compares:
    # refused with the usage lines, reading no file.
    usage = check_books.__doc__.strip().split("\n\n")[1] + "\n"
    misused = [[], ["--halves", "w.sum", "a.sum", "b.sum", "c.sum"], ["--halves", "w.sum", "a.sum"],
               ["--continues", "a.sum", "b.sum", "c.sum"], ["--continues", "a.sum"]]
    # So is an option it does not know, or one without its value: none is opened as a summary.
    misused += [["--hlep"], ["--binary"], ["--splits", "--with"]]
    for args in misused:
        r = subprocess.run([sys.executable, CHECKER] + args, capture_output=True, text=True)
        if r.returncode != 2 or r.stderr != usage or r.stdout:
            failures += 1
            print("FAIL usage %s: status %d\n%s" % (args, r.returncode, r.stderr))
    # Asked for its help, it prints the whole account of itself and exits 0; a summary it cannot
    # open is said by name, with status 2.
    asked = [(["--help"], 0, check_books.__doc__.strip() + "\n", ""), (["-h"], 0, check_books.__doc__.strip() + "\n", ""),
             (["missing.sum"], 2, "", "check_books: cannot read missing.sum: No such file or directory\n"),
             (["--continues", "missing.sum", "b.sum"], 2, "",
              "check_books: cannot read missing.sum: No such file or directory\n")]
    with tempfile.TemporaryDirectory() as d:
        for args, status, out, err in asked:
            r = subprocess.run([sys.executable, CHECKER] + args, cwd=d, capture_output=True, text=True)
            if r.returncode != status or r.stdout != out or r.stderr != err:
                failures += 1
                print("FAIL %s: status %d\n%s%s" % (args, r.returncode, r.stdout, r.stderr))
    print("%d of %d cases failed" % (failures, len(CASES) + len(untrue) + len(joins) + len(halves) + len(moments) +
                                     len(misused) + len(asked)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
