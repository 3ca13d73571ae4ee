#pragma once
// The check that no output of a calibration or estimation overwrites one of its inputs, or
// another of its outputs, made before any of them is written.
#include <cstdio>
#include <string>
#include <vector>

#include "common/checked_file.hpp"

namespace pluvo {

struct calibration_file {
  std::string role;  // "the pair file", "a file of the case", ...
  std::string name;  // as the user wrote it, or as it will be written
  std::string path;  // where it is read or written; "" compares name
  bool output = false;
};

// True, after the numbered stop message naming both files, when an output is an input or an
// earlier output; owner names the file that must name other files ("the control file case.pst").
// Otherwise the files stand in the file plan of every model run until the next calibration.
bool calibration_files_clash(const std::vector<calibration_file>& files, const std::string& owner);

// The input file of a -c or -m calibration, the three files it names, and the files every model
// evaluation writes; the driver adds its own outputs and checks the whole list.
std::vector<calibration_file> evaluation_files(const std::string& input_role, const std::string& input_file,
                                               const std::string& project_file, const std::string& pair_file,
                                               const std::string& observation_file);

// The path a calibration output of this process will be written at: its runs put the "%04d_"
// prefix in front of it (prefixed), or not (the files opened before the first run).
std::string planned_calibration_output(const std::string& name, bool prefixed);

// Opens a file of the estimation toolbox at path as written (no directory is searched) through
// the gate of every open: a file read becomes an input of the plan, and nothing is written over
// a file read or planned as an input (null, after the stop message).
std::FILE* open_toolbox_file(const std::string& path, const char* mode);

// A file the estimation toolbox writes, held in the checked-file record of every output: a write
// or close that failed stops the run naming the file, and the process exits 1. It closes itself on
// every way out of a mode; an estimation ended at once (a stop file, a fatal error) closes what is
// still open through close_toolbox_outputs.
class toolbox_output {
 public:
  toolbox_output() = default;
  ~toolbox_output() { close(); }
  toolbox_output(const toolbox_output&) = delete;
  toolbox_output& operator=(const toolbox_output&) = delete;

  // open_toolbox_file's open for writing or appending; false when the file is not open.
  bool open(const std::string& path, const char* mode);
  // True when what was written reached the file whole (or nothing was open).
  bool close();
  // Closes the file checked and opens it again, empty (closed when it will not open).
  void start_over();
  std::FILE* get() const { return file_.stream; }
  explicit operator bool() const { return file_.is_open(); }

 private:
  checked_file file_;
};

// Closes every toolbox output still open, each checked, before the process ends at once.
void close_toolbox_outputs();

// The whole of the file at path, read through open_toolbox_file; false when it cannot be opened.
bool read_toolbox_file(const std::string& path, std::string& text);

// The same for a file the toolbox removes after reading it (the stop file): false, reading
// nothing, when it is not there or is a file read or planned as an input (the stop message then).
bool read_removable_toolbox_file(const std::string& path, std::string& text);

// Removes path, unless it is a file read or planned as an input (the stop message then).
void remove_toolbox_file(const std::string& path);

}  // namespace pluvo
