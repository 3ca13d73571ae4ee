#pragma once
// The identities of a run's files (file_identity), kept for the run.
// Offers: file_identities_kept.

namespace pluvo {

// While one lives (a run), each path's identity is worked out once: a run moves no folder and
// makes no link, and the current folder changes only by make_output_subdirectory, which forgets
// them. Outside a run every identity is worked out afresh.
struct file_identities_kept {
  file_identities_kept();
  ~file_identities_kept();
  file_identities_kept(const file_identities_kept&) = delete;
  file_identities_kept& operator=(const file_identities_kept&) = delete;
};

}  // namespace pluvo
