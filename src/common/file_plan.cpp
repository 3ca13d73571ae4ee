#include "common/file_plan.hpp"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"

namespace pluvo {

namespace {

struct planned_file {
  std::string role;
  std::string name;
  std::string identity;
  bool output = false;
  bool standing = false;
};

// The role of a file no card planned, known only because it was opened.
const char* const read_role = "(read by the run)";
const char* const written_role = "(written by the run)";

constexpr fixed_output fixed[] = {
    {"maskmap", "(numbered watershed mask output)"},
    {"out_time.out", "(run time output)"},
    {"evap_out", "(evaporation output)"},
    {"short_links.out", "(one-node link output)"},
    {"bad_thalweg.out", "(thalweg check output)"},
    {"superlink_flows.out", "(superlink flow log)"},
    {"upslope.out", "(upslope area output)"},
    {"temprof_out.txt", "(soil temperature profile output)"},
    {"new_bed_elevations.txt", "(new bed elevation output)"},
    {"satsource_file", "(saturated source output)"},
    {"maxdep_failsafe.asc", "(flood grid fallback output)"},
    {"pluvo_optim.out", "(optimization output)"},
    {"KORPhydroCon_linkage.txt", "(aquifer linkage output)"},
    {"KORP_GW_Transmissivity.txt", "(aquifer transmissivity output)"},
    {"KORPnode_linkage_GA.txt", "(aquifer node linkage output)"},
    {"exchange/QIR_PRECIP.SUM", "(QIR precipitation summary)"},
    {"hotstart_file", "(groundwater hotstart output)"},
};

std::mutex plan_mutex;
std::vector<planned_file> plan;

planned_file* find(const std::string& identity, bool output) {
  for (planned_file& f : plan)
    if (f.output == output && f.identity == identity) return &f;
  return nullptr;
}

// One entry per role and file; a file first met by its opening takes the role of the card
// that plans it afterwards.
void add(const std::string& role, const std::string& name, const std::string& identity, bool output,
         bool standing) {
  for (planned_file& f : plan) {
    if (f.output != output || f.identity != identity) continue;
    if (f.role == role) return;
    if (f.role == (output ? written_role : read_role)) {
      f.role = role;
      f.name = name;
      f.standing = standing;
      return;
    }
  }
  plan.push_back({role, name, identity, output, standing});
}

void report_clash(const planned_file& out, const planned_file& other) {
  char text[4600];
  if (other.standing)
    std::snprintf(text, sizeof text,
                  "Error: Card %s names the output file %.1000s, which is also %s, %.1000s (%.1500s). No file was "
                  "opened.\n",
                  out.role.c_str(), out.name.c_str(), other.role.c_str(), other.name.c_str(), out.identity.c_str());
  else
    std::snprintf(text, sizeof text,
                  "Error: Card %s names the output file %.1000s, which is also the %s file %.1000s of card %s "
                  "(%.1500s). No file was opened.\n",
                  out.role.c_str(), out.name.c_str(), other.output ? "output" : "input", other.name.c_str(),
                  other.role.c_str(), out.identity.c_str());
  stop_run("%s", text);
}

}  // namespace

std::span<const fixed_output> fixed_output_names() { return fixed; }

void file_plan_start_run() {
  const std::lock_guard<std::mutex> lock(plan_mutex);
  std::erase_if(plan, [](const planned_file& f) { return !f.standing; });
}

void plan_file(const std::string& role, const std::string& name, bool output) {
  if (name.empty()) return;
  const std::string path = planned_file_path(name, output ? 'w' : 'r');
  std::vector<std::string> paths;
  if (!path.empty()) paths.push_back(path);
  // An input not there yet is found wherever an output would put it first.
  else if (!output) paths = input_file_candidates(name);
  const std::lock_guard<std::mutex> lock(plan_mutex);
  for (const std::string& p : paths) {
    // A folder is no file to overwrite: map series of numbered grids are written inside one.
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) continue;
    add(role, name, file_identity(p), output, false);
  }
}

void plan_standing_file(const std::string& role, const std::string& name, const std::string& path, bool output) {
  const std::string& where = path.empty() ? name : path;
  if (where.empty()) return;
  const std::lock_guard<std::mutex> lock(plan_mutex);
  add(role, name, file_identity(where), output, true);
}

void forget_standing_files() {
  const std::lock_guard<std::mutex> lock(plan_mutex);
  std::erase_if(plan, [](const planned_file& f) { return f.standing; });
}

bool file_plan_clashes() {
  std::unique_lock<std::mutex> lock(plan_mutex);
  for (size_t i = 0; i < plan.size(); ++i) {
    const planned_file& out = plan[i];
    if (!out.output || out.standing) continue;
    for (size_t j = 0; j < plan.size(); ++j) {
      const planned_file& other = plan[j];
      // An input that is also an output, or an output of another role planned earlier.
      if (j == i || other.identity != out.identity) continue;
      if (other.output && (j > i || other.role == out.role)) continue;
      const planned_file a = out, b = other;
      lock.unlock();
      report_clash(a, b);
      return true;
    }
  }
  return false;
}

bool file_gate_admits(const std::string& resolved, const char* name, const char* mode) {
  const std::string identity = file_identity(resolved);
  std::unique_lock<std::mutex> lock(plan_mutex);
  if (mode[0] == 'r') {
    // Reading an output back is no clash; every other file read is an input from now on.
    if (!find(identity, true) && !find(identity, false)) plan.push_back({read_role, name, identity, false, false});
    return true;
  }
  const planned_file* input = find(identity, false);
  if (!input) {
    if (!find(identity, true)) plan.push_back({written_role, name, identity, true, false});
    return true;
  }
  const planned_file kept = *input;
  lock.unlock();
  char text[4600];
  std::snprintf(text, sizeof text,
                "Error: The output file %.1000s would overwrite the input file %.1000s of %s (%.1500s); it was not "
                "opened.\n",
                name, kept.name.c_str(), kept.role.c_str(), identity.c_str());
  stop_run("%s", text);
  return false;
}

}  // namespace pluvo
