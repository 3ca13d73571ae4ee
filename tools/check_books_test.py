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
    # Where a run is split: a long-term run's summary adds the steps around every event's end and the
    # half hour after it, the dry spell after the first and the next storm's start to the storm's own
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
                                             ("a step before event 2 ends", at(2026, 6, 4, 21, 22)),
                                             ("a step after event 2 ends", at(2026, 6, 4, 21, 23)),
                                             ("in the hour after event 2 ends", at(2026, 6, 4, 21, 53)),
                                             ("in a dry spell", at(2026, 6, 3, 18, 59)),
                                             ("before a storm", at(2026, 6, 4, 8, 0))]),
               ("an event run", "Event began on 06/02/2026 at 14:00\n", [("in the storm", at(2026, 6, 2, 15, 0)),
                                                                       ("in the recession", at(2026, 6, 2, 17, 0))])]
    for name, text, expected in moments:
        got = check_books.split_moments(storm, text, 30.0)
        if got != expected:
            failures += 1
            print("FAIL %s: split at %s, wanted %s" % (name, got, expected))
    # Usage without a target, and a comparison given more or fewer summaries than it compares:
    # refused with the usage lines, reading no file.
    usage = check_books.__doc__.strip().split("\n\n")[1] + "\n"
    misused = [[], ["--halves", "w.sum", "a.sum", "b.sum", "c.sum"], ["--halves", "w.sum", "a.sum"],
               ["--continues", "a.sum", "b.sum", "c.sum"], ["--continues", "a.sum"]]
    for args in misused:
        r = subprocess.run([sys.executable, CHECKER] + args, capture_output=True, text=True)
        if r.returncode != 2 or r.stderr != usage or r.stdout:
            failures += 1
            print("FAIL usage %s: status %d\n%s" % (args, r.returncode, r.stderr))
    print("%d of %d cases failed" % (failures, len(CASES) + len(joins) + len(halves) + len(moments) + len(misused)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
