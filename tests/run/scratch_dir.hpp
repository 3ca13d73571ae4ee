#pragma once
// A scratch directory that is the working directory while a test runs (runs write
// "out_time.out" and their outputs there), and a runner for the built program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/scratch_dir.hpp"

namespace pluvo_test {

class scratch_dir : public pluvo::scratch_dir {
 public:
  scratch_dir() {
    if (chdir(root().c_str()) != 0) ADD_FAILURE() << "cannot enter " << root();
  }
};

// Files of the working directory.
inline void write_file(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string read_file(const std::string& name) {
  std::string text;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(char(c));
  std::fclose(f);
  return text;
}

// Runs a shell command; returns its standard output and stores its exit status.
inline std::string run_command(const std::string& command, int& status) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// What a run on bad input may take at most: 1 GB of memory and 60 s.
constexpr long bounded_megabytes = 1024;
constexpr int bounded_seconds = 60;

// Runs a shell command as run_command does, in a child held to the bounds above: its address
// space (or, under the sanitizers, which reserve far more, its largest allocation and its resident
// size) and its time. A run stopped at a bound gives status -1 and says so at the end of its output.
inline std::string run_bounded(const std::string& command, int& status) {
  std::string out;
  status = -1;
  int fds[2];
  if (pipe(fds) != 0) return out;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return out;
  }
  if (child == 0) {
    setpgid(0, 0);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
#ifdef __SANITIZE_ADDRESS__
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string asan = (given ? std::string(given) + ":" : std::string()) + "max_allocation_size_mb=" +
                             std::to_string(bounded_megabytes) + ":hard_rss_limit_mb=" + std::to_string(bounded_megabytes) +
                             ":exitcode=86";  // a sanitizer's stop is never taken for the program's own exit 1
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
#else
    const rlimit memory{rlim_t(bounded_megabytes) << 20, rlim_t(bounded_megabytes) << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);  // also here, so that the group exists whichever of the two runs first
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bounded_seconds);
  bool out_of_time = false;
  pollfd readable{fds[0], POLLIN, 0};
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      out_of_time = true;
      kill(-child, SIGKILL);
      break;
    }
    const int ready = poll(&readable, 1, int(left));
    if (ready <= 0) continue;  // interrupted, or the time is up (checked above)
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, size_t(n));
  }
  close(fds[0]);
  int raw = 0;
  waitpid(child, &raw, 0);
  if (out_of_time)
    out += "\n[stopped: the run took more than " + std::to_string(bounded_seconds) + " s]\n";
  else if (WIFSIGNALED(raw))
    out += "\n[stopped by signal " + std::to_string(WTERMSIG(raw)) + "]\n";
  else
    status = WEXITSTATUS(raw);
  return out;
}

// The demo project and every input it reads, in the working directory, with its map folder; a
// total time other than the demo's six hours when one is given ("TOT_TIME 150").
inline void copy_demo_project(const char* tot_time = nullptr) {
  const std::string demo = std::string(PLUVO_TEST_DATA) + "/../examples/demo/";
  std::filesystem::create_directories("out");
  for (const char* name : {"luxa.msk", "luxa.ele", "luxa.chn", "luxa.stm", "luxa.lnk", "luxa.nod", "demo_storm.gag"})
    write_file(name, read_file(demo + name));
  std::string project = read_file(demo + "demo.prj");
  const size_t at = project.find("TOT_TIME 360");
  EXPECT_NE(at, std::string::npos);
  if (tot_time && at != std::string::npos) project.replace(at, 12, tot_time);
  write_file("demo.prj", project);
}

// Every file of the shipped example project folder (examples/<folder>) into the working directory.
inline void copy_example(const std::string& folder) {
  const std::filesystem::path from = std::filesystem::path(PLUVO_TEST_DATA) / ".." / "examples" / folder;
  for (const auto& entry : std::filesystem::directory_iterator(from))
    if (entry.is_regular_file()) write_file(entry.path().filename().string(), read_file(entry.path().string()));
}

}  // namespace pluvo_test
