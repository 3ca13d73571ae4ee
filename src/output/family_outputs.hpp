#pragma once
// The outputs a process family fills with lines it formats itself: they are opened, written and
// closed only through here. A file held for the run has its handle in the output record (closed
// checked at the run's end); a file written in one go is closed by its writer through here.
#include <string>

#include "common/checked_file.hpp"

namespace pluvo {

// Opens the family's output name ('w' or 'a'); false when it does not open, the family then
// names the file in its own message.
bool open_family_output(checked_file& file, const std::string& name, char mode);

// Writes formatted text to an open output (nothing to a closed one). A write that failed closes
// the file at once through the checked close, which names it and its card and fails the run;
// false then, or when the file is not open.
bool write_family_output(checked_file& file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Empties an open output to be written again from its start (a file that holds only the last
// call's lines). What was written before is flushed first: a failed write is reported as in
// write_family_output, and false returned.
bool restart_family_output(checked_file& file);

// Closes an output through the checked close: false, after the message naming the file and its
// card, when a write or the close failed.
bool close_family_output(checked_file& file);

}  // namespace pluvo
