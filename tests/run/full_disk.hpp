#pragma once
// A written file of the run put on a full disk (/dev/full) as soon as it is opened, found by the
// end of its path: its writes fail however briefly the run holds it open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/error_state.hpp"
#include "common/written_files.hpp"

namespace pluvo_test {

class full_disk_under {
 public:
  explicit full_disk_under(const char* name_end) {
    target() = name_end;
    lost_path().clear();
    pluvo::set_written_file_observer(fill);
  }
  ~full_disk_under() {
    pluvo::set_written_file_observer(nullptr);
    pluvo::result_write_failed = false;
  }
  full_disk_under(const full_disk_under&) = delete;
  full_disk_under& operator=(const full_disk_under&) = delete;

  // Where the file was opened; empty when the run never opened it. The first opening is taken.
  static const std::string& path() { return lost_path(); }

  // The message naming the lost file and what the run wrote it for.
  static std::string message(const std::string& role) {
    return "Error: The output file " + lost_path() + " of " + role +
           " could not be written whole (a write or its close failed: a full disk, a file-size limit or a lost "
           "device); what the run wrote to it is lost or cut short.\n";
  }

 private:
  static std::string& target() {
    static std::string name;
    return name;
  }
  static std::string& lost_path() {
    static std::string path;
    return path;
  }
  static void fill(pluvo::checked_file& f) {
    const std::string& tail = target();
    if (!lost_path().empty() || f.path.size() < tail.size() ||
        f.path.compare(f.path.size() - tail.size(), tail.size(), tail) != 0)
      return;
    lost_path() = f.path;
    ASSERT_EQ(std::freopen("/dev/full", "w", f.stream), f.stream);
  }
};

}  // namespace pluvo_test
