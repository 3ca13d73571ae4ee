"""The record check's rule on the cell-water calls, on small source trees written for each case."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from water_calls import water_call_faults  # noqa: E402

BOOKER = """inline void book_cell_water(model_state& m, int cell, cell_water_term term, double change) {
  m.overland.cell_water_moved[size_t(term)][size_t(cell)] += change;
}
"""
GIVE = """inline double give_cell_water(model_state& m, int cell, double depth, cell_water_term term) {
  book_cell_water(m, cell, term, depth);
  return m.overland.ov_depth[size_t(cell)] += depth;
}
"""
TAKE_ALL = """inline double take_all_cell_water(model_state& m, int cell, cell_water_term term) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double taken = h;
  book_cell_water(m, cell, term, -taken);
  h = 0.0;
  return taken;
}
"""
INTO_LAKE = """inline double cell_water_into_lake(model_state& m, int lake, int cell) {
  const double v = take_all_cell_water(m, cell, lake_term) * m.cell_size * m.cell_size;
  m.lakes.lake_volume[size_t(lake)] += v;
  return v;
}
"""
STARTING = """inline void set_starting_depth(model_state& m, int cell, double depth) {
  double& h = m.overland.ov_depth[size_t(cell)];
  book_cell_water(m, cell, starting_depth_term, depth - h);
  h = depth;
}
"""
UNBOOKED_ADD = """inline void water_onto_cell(model_state& m, int cell, double depth) {
  m.overland.ov_depth[size_t(cell)] += depth;
}
"""
UNBOOKED_CLEAR = """inline void clear_cell_water(model_state& m, int cell) { m.overland.ov_depth[size_t(cell)] = 0.0; }
"""
UNBOOKED_STEP = """inline void bump_cell_water(model_state& m, int cell) {
  auto& h = m.overland.ov_depth[size_t(cell)];
  ++h;
}
"""
SET_THROUGH_EXPRESSION = """inline void set_cell_level(model_state& m, int cell, double level, cell_water_term term) {
  double& h = m.overland.ov_depth[size_t(cell)];
  book_cell_water(m, cell, term, level - h);
  h = std::max(level, 0.0);
}
"""
SECOND_GIVE = GIVE.replace("give_cell_water", "rain_onto_cell")
OWNER = BOOKER + GIVE + TAKE_ALL + INTO_LAKE + STARTING


class CellWaterCalls(unittest.TestCase):
    def faults(self, owner, callers):
        with tempfile.TemporaryDirectory() as root:
            for folder in ("overland", "soil"):
                os.makedirs(os.path.join(root, "src", folder))
            header = os.path.join(root, "src", "overland", "overland_water.hpp")
            with open(header, "w") as f:
                f.write(owner)
            sources = [header]
            for name, text in callers.items():
                path = os.path.join(root, "src", name)
                with open(path, "w") as f:
                    f.write(text)
                sources.append(path)
            def text(path):
                with open(path) as f:
                    return f.read()
            return water_call_faults(header, sources, text, root)

    def test_each_rule_on_its_case(self):
        cases = [
            # (what, owner header, callers, faults expected)
            ("transfers that book, the starting depth set by the owner", OWNER,
             {"soil/a.cpp": "void f(model_state& m) { give_cell_water(m, 1, 0.5, rain_term);\n"
                            "take_all_cell_water(m, 2, infiltration_term); cell_water_into_lake(m, 1, 3); }\n",
              "overland/b.cpp": "void g(model_state& m) { set_starting_depth(m, 1, 0.2); }\n"},
             []),
            ("a depth set from outside the owner's folder", OWNER,
             {"soil/a.cpp": "void f(model_state& m) {\n  set_starting_depth(m, 1, 0.2);\n}\n"},
             ["src/soil/a.cpp:2: set_starting_depth sets or clears a depth; say what moved with the owner's transfer"]),
            ("a change that books nothing, a clear under no term", OWNER + UNBOOKED_ADD + UNBOOKED_CLEAR,
             {"soil/a.cpp": "void f(model_state& m) { clear_cell_water(m, 1); }\n"},
             ["src/overland/overland_water.hpp: clear_cell_water changes a cell's depth and books no term",
              "src/overland/overland_water.hpp: water_onto_cell changes a cell's depth and books no term",
              "src/soil/a.cpp:1: clear_cell_water sets or clears a depth; say what moved with the owner's transfer"]),
            ("a change through an auto reference, a depth set through an expression",
             OWNER + UNBOOKED_STEP + SET_THROUGH_EXPRESSION,
             {"soil/a.cpp": "void f(model_state& m) { set_cell_level(m, 1, 0.3, rain_term); }\n"},
             ["src/overland/overland_water.hpp: bump_cell_water changes a cell's depth and books no term",
              "src/soil/a.cpp:1: set_cell_level sets or clears a depth; say what moved with the owner's transfer"]),
            ("two calls with one body", OWNER + SECOND_GIVE, {},
             ["src/overland/overland_water.hpp: give_cell_water, rain_onto_cell share one body"]),
        ]
        for what, owner, callers, expected in cases:
            with self.subTest(what):
                self.assertEqual(sorted(self.faults(owner, callers)), sorted(expected))


if __name__ == "__main__":
    unittest.main()
