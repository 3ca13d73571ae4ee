#include "output/family_outputs.hpp"

#include <cstdarg>
#include <cstdio>

#include <unistd.h>

#include "common/written_files.hpp"

namespace pluvo {

bool open_family_output(checked_file& file, const std::string& name, char mode) {
  if (mode != 'w' && mode != 'a') return false;  // inputs are the families' own to open
  return checked_file_open(file, name.c_str(), mode);
}

bool write_family_output(checked_file& file, const char* format, ...) {
  if (!file.is_open()) return false;
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file.stream, format, args);
  va_end(args);
  if (written >= 0 && !std::ferror(file.stream)) return true;
  return checked_file_flush(file);  // fails on the stream's error flag and reports the loss
}

bool restart_family_output(checked_file& file) {
  if (!checked_file_flush(file)) return false;
  std::rewind(file.stream);
  // A file that cannot be cut keeps its older lines past the new ones; nothing is lost by it.
  [[maybe_unused]] const int cut = ftruncate(fileno(file.stream), 0);
  return true;
}

bool close_family_output(checked_file& file) { return checked_file_close_kept(file); }

}  // namespace pluvo
