#pragma once
// The outputs a process family fills with lines it formats itself: their handles are the output
// record's (closed checked at the run's end); they are opened and written only through here.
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

}  // namespace pluvo
