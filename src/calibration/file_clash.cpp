/*
 * Keeps the files of a calibration or estimation from overwriting one another, and does the
 * toolbox's own reading, writing and removing under the same file gate. evaluation_files lists the
 * inputs and then the outputs of the model runs with their planned paths; calibration_files_clash
 * checks such a list and, if it passes, registers it as the standing files that later runs are
 * planned against. Open toolbox_output objects share one list, through which close_toolbox_outputs
 * can close them together.
 */
#include "calibration/file_clash.hpp"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/file_plan.hpp"
#include "common/process.hpp"
#include "common/run_context.hpp"

namespace pluvo {

bool calibration_files_clash(const std::vector<calibration_file>& files, const std::string& owner) {
  std::vector<std::string> identity, disk_id;
  for (const calibration_file& f : files) {
    const std::string& path = f.path.empty() ? f.name : f.path;
    identity.push_back(path.empty() ? std::string() : file_identity(path));
    disk_id.push_back(path.empty() ? std::string() : file_disk_id(path));
  }
  // An output is compared with the entries before it, inputs and outputs alike, so a list must
  // name its inputs first. An entry without an identity is passed over, and an empty disk id never
  // counts as a match.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].output || identity[i].empty()) continue;
    for (size_t j = 0; j < i; ++j) {
      // A hard link of an input is that input under another name.
      if (identity[j] != identity[i] && (disk_id[i].empty() || disk_id[j] != disk_id[i])) continue;
      stop_run("Error: %s, %.1000s, would overwrite %s, %.1000s; %.1100s must name other files. No file was "
               "written.\n",
               files[i].role.c_str(), files[i].name.c_str(), files[j].role.c_str(), files[j].name.c_str(),
               owner.c_str());
      return true;
    }
  }
  // Every model run of the calibration plans its own files against these.
  forget_standing_files();
  for (size_t i = 0; i < files.size(); ++i)
    if (!identity[i].empty()) plan_standing_file(files[i].role, files[i].name, files[i].path, files[i].output);
  return false;
}

std::vector<calibration_file> evaluation_files(const std::string& input_role, const std::string& input_file,
                                               const std::string& project_file, const std::string& pair_file,
                                               const std::string& observation_file) {
  std::vector<calibration_file> files;
  const std::string names[] = {input_file, project_file, pair_file, observation_file};
  const std::string roles[] = {input_role, "the project file", "the pair file", "the observation file"};
  for (int k = 0; k < 4; ++k) files.push_back({roles[k], names[k], planned_file_path(names[k], 'r'), false});
  char cost[32], observed[32];
  // With process_index 3 the names are 3_cost.out and 3_obs.log; 32 characters hold the longest
  // int with either ending.
  std::snprintf(cost, sizeof cost, "%d_cost.out", process_index);
  std::snprintf(observed, sizeof observed, "%d_obs.log", process_index);
  // The casts give the braced list a single element type, which a literal and char arrays would
  // not.
  for (const char* name : {"results_all.out", static_cast<const char*>(cost), static_cast<const char*>(observed)}) {
    const std::string path = planned_calibration_output(name, true);
    files.push_back({"an output of the calibration", path, path, true});
  }
  return files;
}

std::string planned_calibration_output(const std::string& name, bool prefixed) {
  // The runs number their files with the process index from the first evaluation on.
  run_context numbered;
  numbered.run_number_prefix_on = prefixed ? 1 : 0;
  // The current run number must be read before the binding below puts numbered in its place.
  numbered.run_number = prefixed ? process_index : current_run_context().run_number;
  const run_context_binding bound(numbered);
  const std::string path = planned_file_path(name, 'w');
  return path.empty() ? name : path;
}

// Returns a stream the caller must close, or null for an empty path, a file that is not regular, a
// refused output or a failed open.
std::FILE* open_toolbox_file(const std::string& path, const char* mode) {
  if (path.empty()) return nullptr;
  // A FIFO would block the open and a device never ends: neither is opened.
  if (const char* kind = non_regular_kind(path)) {
    const std::string role = planned_role(path, mode[0] != 'r');
    report_non_regular_file(role.empty() ? "(the estimation)" : role, path, path, kind);
    return nullptr;
  }
  // An output is checked before it is opened, since opening it for writing empties it.
  if (mode[0] != 'r' && !file_gate_admits(path, path.c_str(), mode)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), mode);
  // An input goes to the gate only once it has opened, so a missing file is not put to it; the
  // answer does not change what is returned.
  if (f && mode[0] == 'r') file_gate_admits(path, path.c_str(), mode);
  return f;
}

namespace {

// The toolbox outputs open now, in the order they were opened.
std::vector<toolbox_output*> open_outputs;

}  // namespace

bool toolbox_output::open(const std::string& path, const char* mode) {
  close();
  std::FILE* stream = mode[0] == 'r' ? nullptr : open_toolbox_file(path, mode);
  if (!stream) return false;
  file_.stream = file_.guard = stream;
  file_.path = path;
  file_.mode = mode[0];
  // The list keeps this object's address, so the object must stay in place until close takes it
  // off.
  open_outputs.push_back(this);
  return true;
}

bool toolbox_output::close() {
  if (!file_.is_open()) return true;
  // Taken off the list before the stream is closed, so the loop in close_toolbox_outputs ends even
  // when a close reports failure.
  std::erase(open_outputs, this);
  return checked_file_close_kept(file_);
}

void toolbox_output::start_over() {
  // Copied because close works on file_, which holds the path. An output that was never opened has
  // an empty path and stays closed.
  const std::string path = file_.path;
  close();
  open(path, "w");
}

void close_toolbox_outputs() {
  while (!open_outputs.empty()) open_outputs.front()->close();
}

namespace {

// Takes over the stream and closes it; a null stream gives false and leaves text as it was.
bool read_whole(std::FILE* f, std::string& text) {
  if (!f) return false;
  text.clear();
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

bool read_toolbox_file(const std::string& path, std::string& text) {
  return read_whole(open_toolbox_file(path, "rb"), text);
}

bool read_removable_toolbox_file(const std::string& path, std::string& text) {
  std::error_code ec;
  // A missing file returns here, before the gate is asked; the error code keeps exists from
  // throwing.
  if (path.empty() || !std::filesystem::exists(path, ec)) return false;
  // Admitted as a file the toolbox may write or remove: reading it makes no input of it.
  if (!file_gate_admits(path, path.c_str(), "w")) return false;
  return read_whole(std::fopen(path.c_str(), "rb"), text);
}

void remove_toolbox_file(const std::string& path) {
  // Removal is asked of the gate as a write, so a file it refuses for writing stays on disk.
  if (!path.empty() && file_gate_admits(path, path.c_str(), "w")) std::remove(path.c_str());
}

}  // namespace pluvo
