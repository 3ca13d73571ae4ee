#!/usr/bin/env python3
"""Runs tools/check_record.py's card checks on small source trees, each holding one fault or
none, and compares what it prints and its exit status."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_record.py")

TABLE = '''inline constexpr project_card cards[] = {
    {"MANNING_N", 10, card_form::real_flag, {}, &O::manning_n_flag, {}, &O::manning_n},
    {"OVERTYPE", 74, card_form::special},
};
'''
BLOCKS = '''struct option_files_block {
  int manning_n_flag = 0;
  double manning_n = 0.0;
  int overtype = 2;
};
'''
OVERLAND = '''struct overland_state {
  std::vector<double> dist_rough;
};
'''
ROUGHNESS = "void set_up_roughness(model_state& m) { fill(m.overland.dist_rough, m.manning_n); }\n"
PARAMETERS = "void set_overland_parameters(model_state& m) { m.overland.snow_darcy_value = -1.0; }\n"

# The record of two families, and a groundwater file that sizes soil's field in a list too long to
# see its loop from the field.
RECORD = {"src/record/model_state.hpp": "struct model_state : soil_state {\n  overland_state overland;\n};\n",
          "src/record/soil_state.hpp": "struct soil_state {\n  std::vector<double> unsat_downward_flux;\n};\n"}
DERIVED = {"tools/derived_fields.txt": "# the roughness of the faces, from the run's inputs\ndist_rough\n"}
LONG_LIST = ("void size_groundwater_arrays(model_state& m) {\n  for (std::vector<double>* v :\n       {"
             + "".join(f"&m.gw_array_number_{k:02}, " for k in range(20)) + "&m.unsat_downward_flux})\n"
             "    size_for(*v, 9);\n}\n")

# A sound tree; each case changes or adds one file: (what, check, files, line printed or None).
CASES = [
    ("a sound tree", "codes", {}, None),
    ("a code constant", "codes",
     {"src/input/project_file.cpp": 'constexpr int code_overtype = card_code("OVERTYPE");\n'},
     "src/input/project_file.cpp:1: constant code_overtype names a card's code again; take it from the table"),
    ("a code under any name", "codes",
     {"src/input/xy.hpp": 'inline constexpr int scheme_card = pluvo::card_code("OVERTYPE");\n'},
     "src/input/xy.hpp:1: constant scheme_card names a card's code again; take it from the table"),
    ("a code as a number under the keyword", "codes",
     {"src/input/xy.hpp": "constexpr int overtype = 74;\n"},
     "src/input/xy.hpp:1: constant overtype names a card's code again; take it from the table"),
    ("a number that is no card's code", "codes", {"src/input/tables.hpp": "constexpr int overtype = 3;\n"}, None),
    ("a sound tree", "cardcopies", {}, None),
    ("a working copy", "cardcopies",
     {"src/overland/overland_parameters.cpp": "void set(model_state& m) { m.overland.overland_scheme = m.overtype; }\n"},
     "src/overland/overland_parameters.cpp: overland_scheme is a working copy of the card field overtype; "
     "read the option block"),
    ("a copy another set-up raises later", "cardcopies",
     {"src/quality/quality_parameters.cpp": "void set(model_state& m) { m.scheme_on = m.overtype; }\n"
      "void raise(model_state& m) { m.scheme_on = 1; }\n"},
     "src/quality/quality_parameters.cpp: scheme_on is a working copy of the card field overtype; "
     "read the option block"),
    ("a sound tree", "foreign", RECORD, None),
    ("another family's field sized in a long list", "foreign",
     {**RECORD, "src/groundwater/groundwater_solver.cpp": LONG_LIST},
     "src/groundwater/groundwater_solver.cpp: writes unsat_downward_flux 1 times, the list allows 0"),
    # A field a soil step writes is carried by the soil's checkpoint code; a new one left out of
    # both the checkpoint and the list of derived fields (which names the roughness) fails.
    ("a written field the checkpoint carries", "carried",
     {**RECORD, **DERIVED, "src/soil/soil_step.cpp": "void step(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n",
      "src/soil/carried_soil.cpp": "void add(model_state& m) { keep(m.unsat_downward_flux); }\n"}, None),
    ("a new written field neither carried nor derived", "carried",
     {**RECORD, **DERIVED, "src/soil/soil_step.cpp": "void step(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n"},
     "src/soil/soil_step.cpp: writes unsat_downward_flux, which no checkpoint carries and tools/derived_fields.txt "
     "does not list as derived"),
    # A line of the list may give its reason after a #.
    ("a derived field with its reason", "carried",
     {**RECORD, "tools/derived_fields.txt": "dist_rough\nunsat_downward_flux  # taken by the step that fills it\n",
      "src/soil/soil_step.cpp": "void step(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n"}, None),
    # The list's header counts the carried fields; a field newly carried makes a stale count fail.
    ("the header's count of carried fields", "carried",
     {**RECORD, "tools/derived_fields.txt": "# 1 fields are carried.\ndist_rough\n",
      "src/soil/soil_step.cpp": "void step(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n",
      "src/soil/carried_soil.cpp": "void add(model_state& m) { keep(m.unsat_downward_flux); }\n"}, None),
    ("a stale count of carried fields", "carried",
     {**RECORD, "tools/derived_fields.txt": "# 0 fields are carried.\ndist_rough\n",
      "src/soil/soil_step.cpp": "void step(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n",
      "src/soil/carried_soil.cpp": "void add(model_state& m) { keep(m.unsat_downward_flux); }\n"},
     "tools/derived_fields.txt: its header says 0 fields are carried, the checkpoint code carries 1: correct it "
     "(--write-allow-lists writes it)"),
    ("a field only the set-up writes", "carried",
     {**RECORD, **DERIVED, "src/input/soil_maps.cpp": "void read(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n"}, None),
    ("a field only a family's set-up writes", "carried",
     {**RECORD, **DERIVED,
      "src/soil/soil_parameters.cpp": "void set(model_state& m) { m.unsat_downward_flux.assign(9, 0.0); }\n"}, None),
    # The run's checkpoint code carries the run's own fields: a soil store it names, and the soil
    # family's own list leaves out, is not carried.
    ("a family's store named by the run alone", "carried",
     {**RECORD, **DERIVED, "src/soil/soil_step.cpp": "void step(model_state& m) { m.unsat_downward_flux[1] = 2.0; }\n",
      "src/run/hotstart_state.cpp": "void add(model_state& m) { keep(m.unsat_downward_flux); }\n"},
     "src/soil/soil_step.cpp: writes unsat_downward_flux, which no checkpoint carries and tools/derived_fields.txt "
     "does not list as derived"),
    # A handle the code opens for writing belongs to the output record; a reader's may stay.
    ("a reader's handle in the input record", "handles",
     {"src/record/input_state.hpp": "struct input_state {\n  checked_file mask_fp;\n};\n",
      "src/input/mask.cpp": "void open(model_state& m) { checked_file_open(m.mask_fp, m.mask_file, 'r'); }\n"},
     None),
    ("an output's handle in the input record", "handles",
     {"src/record/input_state.hpp": "struct input_state {\n  checked_file mask_fp;\n  checked_file hyd_fp;\n};\n",
      "src/output/open.cpp": "void open(model_state& m) {\n  if (!checked_file_open(m.mask_fp, m.mask_file, 'r') ||\n"
                             "      !checked_file_open(m.hyd_fp, m.hyd_file, 'w')) return;\n}\n"},
     "src/output/open.cpp: opens hyd_fp of src/record/input_state.hpp for writing; an output's handle is the "
     "output record's"),
    # An output of the output record opens in src/output/, whoever passes its name.
    ("an output opened through src/output/", "handles",
     {"src/record/output_state.hpp": "#define PLUVO_OUTPUT_FILES(X) X(drain_fp)\nstruct output_state {\n};\n",
      "src/output/family_outputs.cpp": "bool open_family_output(checked_file& f) { return checked_file_open(f, n, 'w'); }\n",
      "src/groundwater/drains.cpp": "void open(model_state& m) { open_family_output(m.drain_fp, m.name, 'w'); }\n"},
     None),
    ("an output opened by its family", "handles",
     {"src/record/output_state.hpp": "#define PLUVO_OUTPUT_FILES(X) X(drain_fp)\nstruct output_state {\n};\n",
      "src/groundwater/drains.cpp": "void open(model_state& m) { checked_file_open(m.drain_fp, m.name.c_str(), 'w'); }\n"},
     "src/groundwater/drains.cpp: opens drain_fp of the output record; an output is opened through src/output/"),
    # Any file opened for writing outside src/output/, however it is opened, unless the allow list
    # names it; a read, or an output passed to src/output/, is no finding.
    ("a family's own file opened for writing", "handles",
     {"src/soil/upslope.cpp": "void write(checked_file& f) {\n  if (!checked_file_open(f, \"upslope.out\", \"w\")) return;\n}\n"},
     "src/soil/upslope.cpp:2: opens a file for writing; an output is opened, written and closed through src/output/"),
    ("an fopen whose mode the line does not show", "handles",
     {"src/run/timing.cpp": "std::FILE* f = std::fopen(path.c_str(), mode);  // \"r\"\n"},
     "src/run/timing.cpp:1: opens a file for writing; an output is opened, written and closed through src/output/"),
    ("reads, an output through src/output/ and an allowed opener", "handles",
     {"src/input/mask.cpp": "FILE* f = fopen(name, \"rb\");\nbool ok = checked_file_open(m.mask_fp, name, 'r');\n",
      "src/soil/upslope.cpp": "bool ok = open_family_output(f, \"upslope.out\", 'w');\n",
      "src/calibration/log.cpp": "std::FILE* f = std::fopen(\"sce.log\", \"w\");\n",
      "src/common/checked_file.cpp": "bool checked_file_open(checked_file& f, const char* n, const char* mode) {\n"
                                     "  return std::fopen(n, mode) != nullptr;\n}\n"},
     None),
    ("an allowed opener that opens nothing for writing", "handles",
     {"src/common/checked_file.cpp": "bool exists(const char* n) { return std::fopen(n, \"r\") != nullptr; }\n"},
     "src/common/checked_file.cpp: opens nothing for writing now: take it off WRITE_OPENS_ALLOWED"),
    ("a sound tree", "manning", {}, None),
    ("a second name in the record", "manning",
     {"src/record/overland_state.hpp": OVERLAND.replace("};", "  double manning_n_value = 0.0;\n};")},
     "src/record/overland_state.hpp: declares manning_n_value; MANNING_N's value is the option block's manning_n"),
    ("the value back in input/", "manning",
     {"src/input/surface_properties.cpp": "void f(model_state& m, double* r) { r[1] = m.manning_n; }\n"},
     "src/input/surface_properties.cpp: reads manning_n; only the overland roughness set-up takes it to "
     "dist_rough"),
    ("a sound tree", "methods", {}, None),
    ("a scheme asked in its own folder", "methods",
     {"src/channel/channel_schemes.cpp": "case channel_method::mesh: return mesh_channel_scheme;\n",
      "src/overland/ade_scheme.cpp": "const bool ade = m.overtype == overland_method::ade;\n"}, None),
    ("the card reader's setting of the card's choice", "methods",
     {"src/input/project_file.cpp": "o.overtype = overland_method(value);\nr.chan_method = channel_method::mesh;\n"},
     None),
    ("an infiltration method asked elsewhere", "methods",
     {"src/run/clock.cpp": "if (m.inf_method == infiltration_method::richards) wake(m);\n"},
     "src/run/clock.cpp:1: if (m.inf_method == infiltration_method::richards) wake(m);"),
    ("a method asked in its own file and the family's table", "methods",
     {"src/soil/richards_columns.cpp": "if (m.inf_method == infiltration_method::richards) wake(m);\n",
      "src/soil/infiltration_schemes.cpp": "case infiltration_method::richards: return richards_scheme;\n"}, None),
    ("a method asked in a step the family shares", "methods",
     {"src/soil/event_open.cpp": "\n  if (m.inf_method == infiltration_method::green_ampt) zero(m);\n"},
     "src/soil/event_open.cpp:2: if (m.inf_method == infiltration_method::green_ampt) zero(m);"),
    ("another method's entry in a method's own file", "methods",
     {"src/soil/green_ampt.cpp": "const bool columns = m.infiltration == &richards_scheme;\n"},
     "src/soil/green_ampt.cpp:1: const bool columns = m.infiltration == &richards_scheme;"),
    ("the method field tested in a step the family shares", "methods",
     {"src/soil/soil_moisture.cpp": "return m.inf_method != infiltration_method::none;\n"},
     "src/soil/soil_moisture.cpp:1: return m.inf_method != infiltration_method::none;"),
    ("the overland scheme asked elsewhere", "methods",
     {"src/hydromet/rainfall.cpp": "const bool faces = m.overtype == overland_method::explicit_faces;\n"},
     "src/hydromet/rainfall.cpp:1: const bool faces = m.overtype == overland_method::explicit_faces;"),
    ("a channel routing flag elsewhere", "methods",
     {"src/output/summary_file.cpp": "if (m.chan_explic_on) write_links(m, f);\n"},
     "src/output/summary_file.cpp:1: if (m.chan_explic_on) write_links(m, f);"),
    ("a sound tree", "balance", {}, None),
    ("the formula walking the families' terms", "balance",
     {"src/output/basin_water.cpp": "basin_water b = walk_terms<T>(m.basin_owners, &basin_books_entry::roles, o, t);\n"},
     None),
    ("a family's field summed by the formula", "balance",
     {"src/output/event_books.cpp": "double in = m.rain_to_overland_volume + t.melt;\n"},
     "src/output/event_books.cpp:1: names m.rain_to_overland_volume; the balance adds the families' declared terms"),
    ("a configuration asked by the formula", "balance",
     {"src/output/basin_water.cpp": "  if (m.sacramento_flag) return s.soil + s.aquifer;\n"},
     "src/output/basin_water.cpp:1: names m.sacramento_flag; the balance adds the families' declared terms"),
]


def tree(root, changes):
    files = {
        "src/input/project_card_table.hpp": TABLE,
        "src/record/option_blocks.hpp": BLOCKS,
        "src/record/overland_state.hpp": OVERLAND,
        "src/overland/roughness.cpp": ROUGHNESS,
        "src/overland/overland_parameters.cpp": PARAMETERS,
    }
    files.update(changes)
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


failures = 0
for what, check, changes, line in CASES:
    with tempfile.TemporaryDirectory() as root:
        tree(root, changes)
        run = subprocess.run([sys.executable, CHECKER, "--only", check, root], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        expected = [lines[0].split(":")[0] + f": {1 if line else 0}"] + (["  " + line] if line else [])
        if run.returncode != (1 if line else 0) or lines != expected:
            failures += 1
            print(f"{what} ({check}): exit {run.returncode}, printed:\n{run.stdout}{run.stderr}expected:\n"
                  + "\n".join(expected))
print(f"{len(CASES) - failures} of {len(CASES)} cases hold")
sys.exit(1 if failures else 0)
