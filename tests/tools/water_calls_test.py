"""The record check's rule on the cell-water calls, on small source trees written for each case."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from water_calls import water_call_faults  # noqa: E402

GIVE = """inline double give_cell_water(model_state& m, int cell, double depth) {
  return m.overland.ov_depth[size_t(cell)] += depth;
}
"""
TAKE_ALL = """inline double take_all_cell_water(model_state& m, int cell) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double taken = h;
  h = 0.0;
  return taken;
}
"""
INTO_LAKE = """inline double cell_water_into_lake(model_state& m, int lake, int cell) {
  const double v = take_all_cell_water(m, cell) * m.cell_size * m.cell_size;
  m.lakes.lake_volume[size_t(lake)] += v;
  return v;
}
"""
STARTING = """inline void set_starting_depth(model_state& m, int cell, double depth) {
  m.overland.ov_depth[size_t(cell)] = depth;
}
"""
CLEAR_UNSAID = """inline void clear_cell_water(model_state& m, int cell) { m.overland.ov_depth[size_t(cell)] = 0.0; }
"""
CLEAR_OTHER_BACK = """inline double drain_cell_water(model_state& m, int cell) {
  double& h = m.overland.ov_depth[size_t(cell)];
  const double was = m.overland.ov_depth_change[size_t(cell)];
  h = 0.0;
  return was;
}
"""
SET_THROUGH_EXPRESSION = """inline void set_cell_level(model_state& m, int cell, double level) {
  double& h = m.overland.ov_depth[size_t(cell)];
  h = std::max(level, 0.0);
}
"""
SECOND_GIVE = GIVE.replace("give_cell_water", "rain_onto_cell")
OWNER = GIVE + TAKE_ALL + INTO_LAKE + STARTING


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
            ("transfers that say what moved, the starting depth set by the owner", OWNER,
             {"soil/a.cpp": "void f(model_state& m) { give_cell_water(m, 1, 0.5);\n"
                            "take_all_cell_water(m, 2); cell_water_into_lake(m, 1, 3); }\n",
              "overland/b.cpp": "void g(model_state& m) { set_starting_depth(m, 1, 0.2); }\n"},
             []),
            ("a depth set from outside the owner's folder", OWNER,
             {"soil/a.cpp": "void f(model_state& m) {\n  set_starting_depth(m, 1, 0.2);\n}\n"},
             ["src/soil/a.cpp:2: set_starting_depth sets or clears a depth; say what moved with the owner's transfer"]),
            ("a clear that hands back nothing, or not what was there", OWNER + CLEAR_UNSAID + CLEAR_OTHER_BACK,
             {"soil/a.cpp": "void f(model_state& m) { clear_cell_water(m, 1);\n drain_cell_water(m, 2); }\n"},
             ["src/soil/a.cpp:1: clear_cell_water sets or clears a depth; say what moved with the owner's transfer",
              "src/soil/a.cpp:2: drain_cell_water sets or clears a depth; say what moved with the owner's transfer"]),
            ("a depth set through an expression", OWNER + SET_THROUGH_EXPRESSION,
             {"soil/a.cpp": "void f(model_state& m) { set_cell_level(m, 1, 0.3); }\n"},
             ["src/soil/a.cpp:1: set_cell_level sets or clears a depth; say what moved with the owner's transfer"]),
            ("two calls with one body", OWNER + SECOND_GIVE, {},
             ["src/overland/overland_water.hpp: give_cell_water, rain_onto_cell share one body"]),
        ]
        for what, owner, callers, expected in cases:
            with self.subTest(what):
                self.assertEqual(sorted(self.faults(owner, callers)), sorted(expected))


if __name__ == "__main__":
    unittest.main()
