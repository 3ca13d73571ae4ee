#include "common/file_plan.hpp"

#include <sys/stat.h>

#include <algorithm>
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
  // The path of the name itself, its folder resolved but not a link it is: what a clean-up of
  // the folder would remove and a map of that name would be written through ("" when the
  // identity is all there is).
  std::string named;
};

// The path of name itself: its folder as its identity, the last part kept, a link not followed.
std::string path_of_name(const std::string& path) {
  const std::filesystem::path p(path);
  return (std::filesystem::path(file_identity(p.has_parent_path() ? p.parent_path().string() : ".")) / p.filename())
      .string();
}

const std::string& named_path(const planned_file& f) { return f.named.empty() ? f.identity : f.named; }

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

// A card's numbered maps: the folder they go into and the parts of map 1's file name there
// around its number ("0000_depth" and ".asc", the run's prefix included).
struct numbered_series {
  std::string role;
  std::string first_map;  // map 1's name as the card's writer gives it
  std::string folder;     // identity
  std::string head, tail;
};

std::mutex plan_mutex;
std::vector<planned_file> plan;
std::vector<numbered_series> series_plan;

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
         bool standing, bool folder = false, const std::string& named = {}) {
  for (planned_file& f : plan) {
    if (f.output != output || f.identity != identity) continue;
    if (f.role == role) return;
    if (f.role == (output ? written_role : read_role)) {
      f.role = role;
      f.name = name;
      f.standing = standing;
      f.named = named;
      return;
    }
  }
  plan.push_back({role, name, identity, output, standing, {}, false, folder, named});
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
  series_plan.clear();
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
    add(role, name, file_identity(p), output, false, output && std::filesystem::is_directory(p, ec), path_of_name(p));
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

void plan_numbered_series(const std::string& role, const std::string& first_map) {
  const std::filesystem::path path(output_file_path(first_map));
  const std::string file = path.filename().string();
  const size_t at = file.rfind(".0001");
  if (at == std::string::npos) return;
  const std::string folder = file_identity(path.has_parent_path() ? path.parent_path().string() : std::string("."));
  const std::lock_guard<std::mutex> lock(plan_mutex);
  series_plan.push_back({role, first_map, folder, file.substr(0, at), file.substr(at + 5)});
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

// The run number of a file whose name starts with the prefix of a run of the batch (its first cut
// characters, the "_" excluded), or -1.
int batch_run_prefixed(const std::string& file, size_t cut, int run_count) {
  if (cut < 4 || cut >= file.size() || file[cut] != '_') return -1;
  for (size_t k = 0; k < cut; ++k)
    if (file[k] < '0' || file[k] > '9') return -1;
  long long n = 0;
  if (!read_whole_int64(file.data(), file.data() + cut, n)) return -1;
  return n < run_count && run_prefix(int(n)) == file.substr(0, cut + 1) ? int(n) : -1;
}

// The run number of a file named prefix + base by a run of the batch, or -1.
int batch_run_of(const std::string& file, const std::string& base, int run_count) {
  const size_t cut = file.size() >= base.size() + 2 ? file.size() - base.size() - 1 : 0;
  if (file.compare(cut, std::string::npos, "_" + base) != 0) return -1;
  return batch_run_prefixed(file, cut, run_count);
}

// True for the text of a map number as the writer gives it: four digits at least, none in front
// of a longer number a zero, and not 0.
bool map_number_text(const std::string& digits) {
  if (digits.size() < 4 || (digits.size() > 4 && digits[0] == '0')) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return digits.find_first_not_of('0') != std::string::npos;
}

// A map of a series met in its folder: its number, and the prefix of the other run of a numbered
// batch that writes it ("" for this run's own).
struct series_map {
  std::string number, other_run;
};

// File (a name in the series' folder) as a map of the series; no number when it is none. In a
// numbered batch every run's maps go into the folder under that run's prefix.
series_map series_map_of(const numbered_series& s, const std::string& file) {
  series_map map;
  std::string head = s.head;
  std::string name = file;
  const run_context& run = current_run_context();
  const std::string own = run_prefix(run.run_number);
  if (run.run_number_prefix_on && run.run_count >= 2 && head.compare(0, own.size(), own) == 0) {
    head.erase(0, own.size());
    const size_t cut = name.find('_');
    if (cut == std::string::npos || batch_run_prefixed(name, cut, run.run_count) < 0) return map;
    if (name.compare(0, cut + 1, own) != 0) map.other_run = name.substr(0, cut + 1);
    name.erase(0, cut + 1);
  }
  if (name.size() < head.size() + s.tail.size() + 5 || name.compare(0, head.size(), head) != 0 ||
      name[head.size()] != '.' || name.compare(name.size() - s.tail.size(), std::string::npos, s.tail) != 0)
    return map;
  const std::string digits = name.substr(head.size() + 1, name.size() - s.tail.size() - head.size() - 1);
  if (map_number_text(digits)) map.number = digits;
  return map;
}

// A file of the plan that a card's numbered maps would write over: the first such pair, the
// series' map made a planned output of its card, named as the card's writer names it.
bool series_clash(planned_file& map, planned_file& other) {
  for (const numbered_series& s : series_plan)
    for (const planned_file& f : plan) {
      const std::filesystem::path path(named_path(f));
      if (f.folder || path.parent_path().string() != s.folder) continue;
      const series_map found = series_map_of(s, path.filename().string());
      if (found.number.empty()) continue;
      map = {s.role, s.first_map, f.identity, true, false, {}, false, false, {}};
      map.name.replace(map.name.rfind(".0001") + 1, 4, found.number);
      const size_t cut = map.name.find_last_of("/\\");
      map.name.insert(cut == std::string::npos ? 0 : cut + 1, found.other_run);
      other = f;
      return true;
    }
  return false;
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
  // A card's file named as a numbered map: the card that writes it is the one refused, the map
  // card when the file is an input.
  planned_file map, other;
  if (series_clash(map, other)) {
    lock.unlock();
    if (other.output)
      report_clash(other, map);
    else
      report_clash(map, other);
    return true;
  }
  return batch_outputs_clash(lock);
}

bool file_named_by_run(const std::string& path) {
  // The name itself, not the file it leads to: a link left under another name of a file of the
  // run is not one, and removing it loses nothing.
  const std::string named = path_of_name(path);
  const std::lock_guard<std::mutex> lock(plan_mutex);
  return std::any_of(plan.begin(), plan.end(), [&](const planned_file& f) { return named_path(f) == named; });
}

bool file_gate_admits(const std::string& resolved, const char* name, const char* mode) {
  const std::string identity = file_identity(resolved);
  const std::string disk_id = file_disk_id(resolved);
  std::unique_lock<std::mutex> lock(plan_mutex);
  if (mode[0] == 'r') {
    // Reading an output back is no clash; every other file read is an input from now on.
    if (!find(identity, disk_id, true) && !find(identity, disk_id, false))
      plan.push_back({read_role, name, identity, false, false, {}, false, false, {}});
    return true;
  }
  // A file met earlier may be gone since, its inode given to a new file (a calibration's log
  // after a run's removed input): the files' devices and inodes are taken as they stand now.
  take_disk_ids_again("");
  const planned_file* input = find(identity, disk_id, false);
  if (!input) {
    if (!find(identity, disk_id, true)) plan.push_back({written_role, name, identity, true, false, {}, false, false, {}});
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
