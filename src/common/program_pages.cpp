#include "common/program_pages.hpp"

#include <link.h>
#include <sys/mman.h>

#include <cstdint>

namespace pluvo {

namespace {

#ifndef MADV_POPULATE_READ
constexpr int populate_read = 22;  // older headers lack the name; older kernels refuse the call
#else
constexpr int populate_read = MADV_POPULATE_READ;
#endif

// The loadable segments of the program itself (the first object listed) that are never written.
[[maybe_unused]] int map_read_only_segments(dl_phdr_info* info, std::size_t, void*) {
  const std::uintptr_t page = 4096;
  for (int k = 0; k < info->dlpi_phnum; ++k) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[k];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || segment.p_memsz == 0) continue;
    const std::uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
    const std::uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
    madvise(reinterpret_cast<void*>(start), end - start, populate_read);
  }
  return 1;  // the program only, not the libraries after it
}

}  // namespace

void map_program_code() {
  // The sanitizers' runtime is not yet set up when this runs, and their builds are for finding
  // faults, not for speed.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
  dl_iterate_phdr(map_read_only_segments, nullptr);
#endif
}

}  // namespace pluvo
