#pragma once
// The plan of every file a run reads or writes, and the gate that every open passes.
// Offers: plan_file, plan_output_folder, plan_numbered_series, plan_standing_file, file_plan_start_run,
// forget_standing_files, file_plan_clashes, file_gate_admits (called by checked_file_open),
// fixed_output_names, planned_role, file_named_by_run.
// A run plans its inputs and outputs (as named by its cards, by fixed names and by files that
// other files name) before it opens anything; file_plan_clashes then refuses an output that names
// an input or another output. Every open passes the gate afterwards: a file opened for reading is
// remembered as an input, and no file is opened for writing over an input read or planned.
// Files are compared as files on disk (resolved against the directories, the run prefix included),
// and by device and inode where they exist.
#include <span>
#include <string>

namespace pluvo {

// The evaporation output's role: the cards of the soil water methods that write it.
inline constexpr const char* evaporation_output_role =
    "INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS (evaporation output)";

// An output every run may write under a name of its own; role names it in messages.
struct fixed_output {
  const char* name;
  const char* role;
};

// Every name the program writes without a card naming it.
std::span<const fixed_output> fixed_output_names();

// Forgets the files of the previous run; the standing files (a calibration's own) stay.
void file_plan_start_run();

// A file of the run: role is the card ("SUMMARY") or a description ("(run time output)").
// An input that does not exist yet still counts, at every place a reader would look for it.
void plan_file(const std::string& role, const std::string& name, bool output);

// An output card whose value is the folder its numbered files are written into, each under the
// run's prefix: planned as that folder (when it is one), so that cards sharing it never clash and
// plan_file then takes its name for no file. Called before plan_file plans the card's name.
void plan_output_folder(const std::string& role, const std::string& name);

// A card's series of numbered maps, first_map the name its writer gives map 1 ("out/depth.0001.asc"):
// every name of that form with another map number ("out/depth.0012.asc") is the card's, so a file
// another card names so (an input it reads, an output it writes) clashes with the series.
void plan_numbered_series(const std::string& role, const std::string& first_map);

// A file of a calibration or estimation that outlives its model runs (its input files and logs);
// path is where it is read or written.
void plan_standing_file(const std::string& role, const std::string& name, const std::string& path, bool output);
void forget_standing_files();

// True, after the numbered stop message, when a planned file is there but is no regular file
// (a FIFO, a device), or when a planned output is an input or another output
// of a different role. In a numbered batch the outputs of every run of the batch, under the
// names they will be opened with, are compared with the inputs. Nothing has been opened for
// writing when it is called.
bool file_plan_clashes();

// The device and inode of the file at path ("" when there is none, or it is a folder): two
// names of one file, as a hard link makes, give the same.
std::string file_disk_id(const std::string& path);

// The gate of checked_file_open: false, after the stop message, when resolved (opened with
// mode) would overwrite a file read or planned as an input.
bool file_gate_admits(const std::string& resolved, const char* name, const char* mode);

}  // namespace pluvo

namespace pluvo {

// The card (or description) the file at path was planned or first opened under, as an output
// or an input; "" when the run has not met it.
std::string planned_role(const std::string& path, bool output);

// True when path is the name of a file the run plans or has opened, input or output (a link
// to one under another name is not): a clean-up of a folder leaves it alone.
bool file_named_by_run(const std::string& path);

}  // namespace pluvo
