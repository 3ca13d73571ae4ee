#include "common/file_plan.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/output_places.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"

namespace pluvo {

namespace {

struct planned_file {
  std::string role;
  std::string name;
  std::string identity;
  bool output = false;
  bool standing = false;
  // The device and inode of the file, taken when the plan first compares it and kept while the
  // run leaves it alone: a run changes a file on disk only by opening it for writing (which may
  // create it) or by removing it after that open, and either takes it again. A file removed frees
  // its inode for another, so a new run takes every one again.
  std::string disk_id;
  bool disk_id_taken = false;
  // An output card's value that is a folder: kept only so that an open of it names the card.
  bool folder = false;
};

// The role of a file no card planned, known only because it was opened.
const char* const read_role = "(read by the run)";
const char* const written_role = "(written by the run)";

constexpr fixed_output fixed[] = {
    {"maskmap", "(numbered watershed mask output)"},
    {"out_time.out", "(run time output)"},
    {"evap_out", evaporation_output_role},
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

const std::string& disk_id_of(planned_file& f) {
  if (!f.disk_id_taken) {
    f.disk_id = file_disk_id(f.identity);
    f.disk_id_taken = true;
  }
  return f.disk_id;
}

void take_disk_ids_again(const std::string& identity) {
  for (planned_file& f : plan)
    if (identity.empty() || f.identity == identity) f.disk_id_taken = false;
}

// Planned file k is the same path, or the same file on disk under another name (a hard link).
bool same_file(size_t k, const std::string& identity, const std::string& disk_id) {
  return plan[k].identity == identity || (!disk_id.empty() && disk_id_of(plan[k]) == disk_id);
}

planned_file* find(const std::string& identity, const std::string& disk_id, bool output) {
  for (size_t k = 0; k < plan.size(); ++k)
    if (plan[k].output == output && same_file(k, identity, disk_id)) return &plan[k];
  return nullptr;
}

// One entry per role and file; a file first met by its opening takes the role of the card
// that plans it afterwards.
void add(const std::string& role, const std::string& name, const std::string& identity, bool output,
         bool standing, bool folder = false) {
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
  plan.push_back({role, name, identity, output, standing, {}, false, folder});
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
  take_disk_ids_again("");
}

void plan_file(const std::string& role, const std::string& name, bool output) {
  if (name.empty()) return;
  const std::string path = planned_file_path(name, output ? 'w' : 'r');
  std::vector<std::string> paths;
  if (!path.empty()) paths.push_back(path);
  // An input not there yet is found wherever an output would put it first.
  else if (!output) paths = input_file_candidates(name);
  const std::lock_guard<std::mutex> lock(plan_mutex);
  // A card its family planned as the folder its files go into opens no file of its name.
  for (const planned_file& f : plan)
    if (f.folder && output && f.output && f.role == role && f.name == name) return;
  for (const std::string& p : paths) {
    // A folder is no file to overwrite: map series of numbered grids are written inside one. A
    // folder named as an input stays in the plan, to be refused by its card.
    std::error_code ec;
    add(role, name, file_identity(p), output, false, output && std::filesystem::is_directory(p, ec));
  }
}

void plan_output_folder(const std::string& role, const std::string& name) {
  // The run's prefix goes on the files written inside, never on the folder.
  const std::string folder = output_folder_path(name);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  const std::lock_guard<std::mutex> lock(plan_mutex);
  add(role, name, file_identity(folder), true, false, true);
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

namespace {

std::string run_prefix(int run_number) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d_", run_number);
  return text;
}

// The run number of a file named prefix + base by a run of the batch, or -1.
int batch_run_of(const std::string& file, const std::string& base, int run_count) {
  const size_t cut = file.size() >= base.size() + 2 ? file.size() - base.size() - 1 : 0;
  if (cut < 4 || file.compare(cut, std::string::npos, "_" + base) != 0) return -1;
  for (size_t k = 0; k < cut; ++k)
    if (file[k] < '0' || file[k] > '9') return -1;
  long long n = 0;
  if (!read_whole_int64(file.data(), file.data() + cut, n)) return -1;
  return n < run_count && run_prefix(int(n)) == file.substr(0, cut + 1) ? int(n) : -1;
}

// The output as another run of the batch opens it: its name and path with that run's prefix.
planned_file in_run(const planned_file& out, const std::filesystem::path& folder, const std::string& base, int n) {
  planned_file f = out;
  const size_t cut = out.name.find_last_of("/\\");
  const size_t at = cut == std::string::npos ? 0 : cut + 1;
  f.name = out.name.substr(0, at) + run_prefix(n) + out.name.substr(at);
  f.identity = (folder / (run_prefix(n) + base)).string();
  return f;
}

// Every other run of a numbered batch writes each output under its own prefix in the same folder.
// Only a name an input has, or a file already there, can be another file's: those are looked for,
// not every run's names.
bool batch_outputs_clash(std::unique_lock<std::mutex>& lock) {
  const run_context& run = current_run_context();
  if (!run.run_number_prefix_on || run.run_count < 2) return false;
  const std::string own = run_prefix(run.run_number);
  for (const planned_file& out : plan) {
    if (!out.output || out.standing || out.folder) continue;
    const std::filesystem::path path(out.identity);
    const std::string file = path.filename().string();
    if (file.compare(0, own.size(), own) != 0) continue;
    const std::string base = file.substr(own.size());
    const std::filesystem::path folder = path.parent_path();
    std::vector<std::string> names;
    for (const planned_file& in : plan)
      if (!in.output && std::filesystem::path(in.identity).parent_path() == folder)
        names.push_back(std::filesystem::path(in.identity).filename().string());
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    for (const std::string& name : names) {
      const int n = batch_run_of(name, base, run.run_count);
      if (n < 0 || n == run.run_number) continue;
      const planned_file other = in_run(out, folder, base, n);
      const std::string other_disk_id = file_disk_id(other.identity);
      for (size_t k = 0; k < plan.size(); ++k) {
        if (plan[k].output || !same_file(k, other.identity, other_disk_id)) continue;
        const planned_file kept = plan[k];
        lock.unlock();
        report_clash(other, kept);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string file_disk_id(const std::string& path) {
  struct stat s;
  if (path.empty() || stat(path.c_str(), &s) != 0 || S_ISDIR(s.st_mode)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(s.st_dev),
                static_cast<unsigned long long>(s.st_ino));
  return text;
}

std::string planned_role(const std::string& path, bool output) {
  const std::lock_guard<std::mutex> lock(plan_mutex);
  const std::string identity = file_identity(path);
  const planned_file* f = find(identity, file_disk_id(path), output);
  if (f && f->role != written_role && f->role != read_role) return f->role;
  // A file the run names inside a card's folder (a numbered map of DEPTH) is that card's.
  for (const planned_file& folder : plan) {
    if (!folder.folder || folder.output != output) continue;
    std::string inside = folder.identity;
    if (inside.empty() || inside.back() != '/') inside += '/';
    if (identity.size() > inside.size() && identity.compare(0, inside.size(), inside) == 0) return folder.role;
  }
  return f ? f->role : std::string();
}

bool file_plan_clashes() {
  std::unique_lock<std::mutex> lock(plan_mutex);
  // A FIFO would block the open and a device never ends: refused before any file is opened.
  for (const planned_file& f : plan) {
    const char* kind = f.folder ? nullptr : non_regular_kind(f.identity);
    if (!kind) continue;
    const planned_file kept = f;
    lock.unlock();
    report_non_regular_file(kept.role, kept.name, kept.identity, kind);
    return true;
  }
  for (size_t i = 0; i < plan.size(); ++i) {
    const planned_file& out = plan[i];
    if (!out.output || out.standing || out.folder) continue;
    const std::string out_disk_id = disk_id_of(plan[i]);
    for (size_t j = 0; j < plan.size(); ++j) {
      const planned_file& other = plan[j];
      // An input that is also an output, or an output of another role planned earlier.
      if (j == i || other.folder || !same_file(j, out.identity, out_disk_id)) continue;
      if (other.output && (j > i || other.role == out.role)) continue;
      const planned_file a = out, b = other;
      lock.unlock();
      report_clash(a, b);
      return true;
    }
  }
  return batch_outputs_clash(lock);
}

bool file_gate_admits(const std::string& resolved, const char* name, const char* mode) {
  const std::string identity = file_identity(resolved);
  const std::string disk_id = file_disk_id(resolved);
  std::unique_lock<std::mutex> lock(plan_mutex);
  if (mode[0] == 'r') {
    // Reading an output back is no clash; every other file read is an input from now on.
    if (!find(identity, disk_id, true) && !find(identity, disk_id, false))
      plan.push_back({read_role, name, identity, false, false, {}, false, false});
    return true;
  }
  // A file met earlier may be gone since, its inode given to a new file (a calibration's log
  // after a run's removed input): the files' devices and inodes are taken as they stand now.
  take_disk_ids_again("");
  const planned_file* input = find(identity, disk_id, false);
  if (!input) {
    if (!find(identity, disk_id, true)) plan.push_back({written_role, name, identity, true, false, {}, false, false});
    // The open that follows may create the file, or the caller remove it.
    take_disk_ids_again(identity);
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
