#pragma once
// A written file's failures found as they happen, not only at its close.
#include "common/checked_file.hpp"

namespace pluvo {

// Writes out what the buffer holds. A write that failed, then or before, is reported now: the
// file is closed through the checked close (which names it and fails the run) and false returned.
bool checked_file_flush(checked_file& file);

// Called with each file opened for writing, once open; none by default. Lets a test put an
// output on a full disk however briefly the run holds it open.
using written_file_observer = void (*)(checked_file& file);
void set_written_file_observer(written_file_observer observer);

}  // namespace pluvo
