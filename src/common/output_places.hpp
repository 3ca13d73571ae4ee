#pragma once
// Where a run's outputs are written, and whether they can be: looked at before any file is opened,
// so that a result goes where it was asked or the run does not start.
// Offers: output_file_path, output_folder_path, folder_fault, output_place_usable (built in
// checked_file.cpp, beside the resolution of names they share).
#include <string>

namespace pluvo {

// The one path an output named name is written at (the run prefix included), found without
// touching anything; "" for an empty name.
std::string output_file_path(const std::string& name);

// The path of the folder name, as the files written inside it (numbered maps) land there: the run
// prefix goes on those files' names, never on the folder's. "" for an empty name.
std::string output_folder_path(std::string name);

// What keeps a file from being made in folder ("" for the current one): "" when nothing does,
// else the rest of a message ("is not there; ...", "is a file, not a folder; ...", "cannot be
// written (reason); ..."). Tested by making a file there and removing it: the permission bits do
// not answer for root, a read-only mount or a folder of the system's.
std::string folder_fault(const std::string& folder);

// Stops the run naming the card role, the name and the folder when the output file name cannot
// be made where it belongs: its folder is not there, is no folder or cannot be written, or the
// file is there and cannot be opened for writing. True when it can; a folder or special file in
// the file's place is left to the plan and the opener.
bool output_place_usable(const std::string& role, const std::string& name);

}  // namespace pluvo
