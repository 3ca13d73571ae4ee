// The run's output files at its end: every one still open is closed once, its failed write or
// close reported with its name.
#include <cstddef>
#include <utility>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

void close_output(checked_file& f) { checked_file_close(f); }

template <std::size_t n>
void close_output(checked_file (&files)[n]) {
  for (checked_file& f : files) close_output(f);
}

}  // namespace

void close_output_files(model_state& m) {
  // The summary is the error log: it closes last, so that a failed close of another file is
  // logged in it too.
  checked_file summary = std::move(m.summary_fp);
  if (error_log_file == &m.summary_fp) error_log_file = &summary;
#define PLUVO_CLOSE_OUTPUT_FILE(name) close_output(m.name);
  PLUVO_OUTPUT_FILES(PLUVO_CLOSE_OUTPUT_FILE)
  PLUVO_OUTPUT_FILE_ROWS(PLUVO_CLOSE_OUTPUT_FILE)
#undef PLUVO_CLOSE_OUTPUT_FILE
  // The error log must not outlive the summary it points at.
  if (error_log_file == &summary) error_log_file = nullptr;
  close_output(summary);
}

}  // namespace pluvo
