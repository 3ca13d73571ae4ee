#include "common/checked_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/error_state.hpp"
#include "common/file_identities.hpp"
#include "common/file_plan.hpp"
#include "common/line_reader.hpp"
#include "common/output_places.hpp"
#include "common/process.hpp"
#include "common/run_context.hpp"
#include "common/written_files.hpp"

namespace pluvo {

std::string project_directory;
std::string output_directory;
bool output_directory_set = false;

namespace {
written_file_observer opened_for_writing = nullptr;
}  // namespace

void set_written_file_observer(written_file_observer observer) { opened_for_writing = observer; }

checked_file::checked_file(checked_file&& other) noexcept
    : stream(other.stream), guard(other.guard), path(std::move(other.path)), mode(other.mode) {
  checked_file_init(other);
}

checked_file& checked_file::operator=(checked_file&& other) noexcept {
  if (this != &other) {
    checked_file_close(*this);
    stream = other.stream;
    guard = other.guard;
    path = std::move(other.path);
    mode = other.mode;
    checked_file_init(other);
  }
  return *this;
}

checked_file::~checked_file() { checked_file_close(*this); }

void checked_file_init(checked_file& file) {
  file.stream = nullptr;
  file.guard = nullptr;
  file.path.clear();
  file.mode = 0;
}

namespace {

void print_corrupt(const checked_file& file) {
  std::printf("\n\n\nError with the file %s. The file pointer is corrupt.\n\n\n\n", file.path.c_str());
}

// The card a message names for the file at path; a file no card planned is named by what the
// run does with it.
std::string role_of(const std::string& path, bool writing) {
  const std::string role = planned_role(path, writing);
  if (!role.empty()) return role;
  return writing ? "(written by the run)" : "(read by the run)";
}

// A result that did not reach the disk fails the run. A write that failed earlier left the
// stream's error flag set (the reason is gone by then, so none is given); the close writes out
// what the buffer still holds and may fail too. The record is emptied before the report, so the
// summary is not written to while it is lost. False when a written file was lost.
bool close_stream(checked_file& file) {
  const bool writing = file.mode == 'w' || file.mode == 'a';
  std::FILE* stream = file.stream;
  const std::string path = file.path;
  checked_file_init(file);
  const bool failed = writing && (std::fflush(stream) != 0 || std::ferror(stream) != 0);
  if (std::fclose(stream) == 0 && !failed) return true;
  if (!writing) return true;
  result_write_failed = true;
  std::string role = role_of(path, true);
  // A card is named as a card; a file no card names, by what it is.
  if (role.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos) role = "card " + role;
  stop_run("Error: The output file %.1500s of %s could not be written whole (a write or its close failed: a full "
           "disk, a file-size limit or a lost device); what the run wrote to it is lost or cut short.\n",
           path.c_str(), role.c_str());
  return false;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Paths are built with '/', whichever separator the user wrote.
std::string with_slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// A candidate is tested by opening it, so a candidate for writing is created by the test. A
// special file is taken as found, unopened: the open then refuses it by name.
bool opens(const std::string& path, const char* mode) {
  if (non_regular_kind(path)) return true;
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The same answer without touching anything: a file to read must open; a file to write must
// be writable, or its folder must let it be created.
bool would_open(const std::string& path, const char* mode) {
  if (mode[0] == 'r' || non_regular_kind(path)) return opens(path, mode);
  if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0;
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// The first candidate, taken without a test: where a file would be written.
bool anywhere(const std::string&, const char*) { return true; }

using path_test = bool (*)(const std::string&, const char*);

bool find_path_with(path_test test, const std::string& project_dir, const std::string& output_dir,
                    const std::string& name, const char* mode, bool for_writing, std::string& resolved);

bool resolve_with(path_test test, char* name, const char* mode, std::string& resolved);

// The run number goes in front of the file's own name, so a name with a directory part
// still lands in that directory.
std::string with_run_prefix(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (is_separator(*p)) base = p + 1;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d_", current_run_context().run_number);
  return std::string(name, size_t(base - name)) + prefix + base;
}

}  // namespace

bool checked_file_open(checked_file& file, const char* name, const char* mode) {
  if (file.stream != file.guard) print_corrupt(file);
  if (!name || !*name || !mode || (mode[0] != 'w' && mode[0] != 'a' && mode[0] != 'r')) return false;
  if (file.stream) {
    std::printf("\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal file: %s\nNew file: %s\n\n\n",
                file.path.c_str(), name);
    // The old stream would otherwise be lost while still open.
    std::fclose(file.stream);
    checked_file_init(file);
  }
  std::vector<char> unquoted(name, name + std::strlen(name) + 1);
  // Every open passes the gate: nothing is written over a file the run reads. An output is
  // checked before its name is resolved, since trying a path for writing empties it.
  const bool writing = mode[0] != 'r';
  if (writing) {
    const std::string planned = planned_file_path(unquoted.data(), mode[0]);
    if (!planned.empty() && !file_gate_admits(planned, unquoted.data(), mode)) return false;
  }
  std::string resolved;
  resolve_file_name(unquoted.data(), mode, resolved);
  if (resolved.size() > file_name_capacity - 1) std::printf("Error.... name too long!!!\n\n\n");
  if (const char* kind = resolved.empty() ? nullptr : non_regular_kind(resolved)) {
    report_non_regular_file(role_of(resolved, writing), unquoted.data(), resolved, kind);
    return false;
  }
  std::FILE* stream = resolved.empty() ? nullptr : std::fopen(resolved.c_str(), mode);
  if (!stream) return false;
  if (!writing) file_gate_admits(resolved, unquoted.data(), mode);
  file.stream = stream;
  file.guard = stream;
  file.path = resolved.substr(0, file_name_capacity - 1);
  file.mode = mode[0];
  if (writing && opened_for_writing) opened_for_writing(file);
  return true;
}

bool checked_file_open(checked_file& file, const char* name, char mode) {
  const char text[2] = {mode, 0};
  return checked_file_open(file, name, text);
}

int checked_file_close(checked_file& file) {
  checked_file_close_kept(file);
  return 0;
}

bool checked_file_close_kept(checked_file& file) {
  if (!file.stream) return true;
  if (file.stream != file.guard) print_corrupt(file);
  return close_stream(file);
}

bool checked_file_flush(checked_file& file) {
  if (!file.stream) return false;
  if (std::fflush(file.stream) == 0 && !std::ferror(file.stream)) return true;
  checked_file_close(file);
  return false;
}

void checked_file_close_void(checked_file& file) {
  if (file.stream != file.guard) print_corrupt(file);
  if (file.stream) close_stream(file);
  checked_file_init(file);
}

const char* non_regular_kind(const std::string& path) {
  struct stat s;
  if (path.empty() || stat(path.c_str(), &s) != 0 || S_ISREG(s.st_mode)) return nullptr;
  if (S_ISDIR(s.st_mode)) return "a folder";
  if (S_ISFIFO(s.st_mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode)) return "a device";
  if (S_ISSOCK(s.st_mode)) return "a socket";
  return "no regular file";
}

void report_non_regular_file(const std::string& role, const std::string& name, const std::string& path,
                             const char* kind) {
  stop_run("Error: Card %s names the file %.1000s, which is %s, not a regular file (%.1500s); it was not opened.\n",
           role.c_str(), name.c_str(), kind, path.c_str());
}

bool resolve_file_name(char* name, const char* mode, std::string& resolved) {
  return resolve_with(opens, name, mode, resolved);
}

std::string planned_file_path(const std::string& name, char mode) {
  std::vector<char> unquoted(name.begin(), name.end());
  unquoted.push_back(0);
  const char text[2] = {mode, 0};
  std::string resolved;
  return resolve_with(would_open, unquoted.data(), text, resolved) ? resolved : std::string();
}

std::string output_file_path(const std::string& name) {
  std::vector<char> unquoted(name.begin(), name.end());
  unquoted.push_back(0);
  std::string resolved;
  return resolve_with(anywhere, unquoted.data(), "w", resolved) ? resolved : std::string();
}

std::string output_folder_path(std::string name) {
  while (!name.empty() && is_separator(name.back())) name.pop_back();
  if (name.empty()) return {};
  const std::string inside = output_file_path(name + "/grid");
  return inside.substr(0, inside.find_last_of('/'));
}

std::string folder_fault(const std::string& folder) {
  const std::string at = folder.empty() ? std::string(".") : folder;
  struct stat s;
  int error = 0;
  if (stat(at.c_str(), &s) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "is not there; make it first, or name a folder that is";
    error = errno;
  } else if (!S_ISDIR(s.st_mode)) {
    return "is a file, not a folder; name a folder";
  }
  // The permission bits do not answer for root, a read-only mount or a folder of the system's
  // (/sys, /proc): a file is made there and removed again.
  for (int k = 0; error == 0 && k < 100; ++k) {
    const std::string probe = at + "/.pluvo-write-test-" + std::to_string(getpid()) + "-" + std::to_string(k);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return {};
    }
    if (errno != EEXIST) error = errno;
  }
  if (error == 0) error = EEXIST;
  return std::string("cannot be written (") + std::strerror(error) + "); name a folder the run may write in";
}

namespace {

// The folder of path as a message names it: the current folder by its full path.
std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : here;
  }
  return path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace

bool output_place_usable(const std::string& role, const std::string& name) {
  const std::string path = output_file_path(name);
  if (path.empty()) return true;
  const std::string folder = folder_of(path);
  if (const std::string fault = folder_fault(folder); !fault.empty()) {
    stop_run("Error: Card %s names the output file %.1000s in the folder %.1500s, which %s. No file was opened.\n",
             role.c_str(), name.c_str(), folder.c_str(), fault.c_str());
    return false;
  }
  struct stat s;
  if (stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return true;
  // An earlier output kept read-only: opened without truncating, to learn whether it may be written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  const int error = errno;
  stop_run("Error: Card %s names the output file %.1000s (%.1500s), which cannot be written (%s). No file was "
           "opened.\n",
           role.c_str(), name.c_str(), file_identity(path).c_str(), std::strerror(error));
  return false;
}

std::vector<std::string> input_file_candidates(const std::string& name) {
  std::vector<char> unquoted(name.begin(), name.end());
  unquoted.push_back(0);
  unquote_string(unquoted.data());
  const std::string bare = unquoted.data();
  if (bare.empty()) return {};
  std::string subdirectory;
  make_output_subdirectory(output_directory, project_directory, subdirectory);
  return {with_slashes(bare), with_slashes(project_directory + subdirectory + bare),
          with_slashes(project_directory + bare)};
}

namespace {

// The identities of the run under way, by the path as given (relative to the current folder),
// and what they are made from: the current folder, and each folder's identity. A run names some
// twenty files in two or three folders; made whole, each identity asked the system for the
// current folder and for every folder on its way again.
struct identity_memo {
  std::mutex mutex;
  int runs = 0;  // runs under way: a calibration's model run may start inside another
  std::unordered_map<std::string, std::string> of;
  std::string current;  // the current folder, empty until asked
  std::unordered_map<std::string, std::string> folders;
};

identity_memo& identities() {
  static identity_memo memo;
  return memo;
}

void forget_file_identities() {
  identity_memo& memo = identities();
  const std::lock_guard<std::mutex> lock(memo.mutex);
  memo.of.clear();
  memo.current.clear();
  memo.folders.clear();
}

// A plain name of a file or folder: no "." or "..", which the folder's identity cannot stand for.
bool plain_name(const std::filesystem::path& name) { return !name.empty() && name != "." && name != ".."; }

// The identity of path from its folder's, kept for the run: the same as made whole, since a
// name that is no symbolic link adds only itself to its folder's identity. Empty when it must be
// made whole (a link, a folder named by dots, or a run not under way). Called with the lock held.
std::string identity_from_folder(identity_memo& memo, const std::string& path) {
  if (memo.runs <= 0) return {};
  std::filesystem::path p(path);
  if (!p.is_absolute()) {
    if (memo.current.empty()) {
      std::error_code ec;
      memo.current = std::filesystem::current_path(ec).string();
      if (ec) {
        memo.current.clear();
        return {};
      }
    }
    p = std::filesystem::path(memo.current) / p;
  }
  const std::filesystem::path leaf = p.filename();
  if (!plain_name(leaf)) return {};
  const std::filesystem::path folder = p.parent_path();
  for (const auto& part : folder.relative_path())
    if (!plain_name(part)) return {};
  struct stat s;
  if (lstat(p.c_str(), &s) == 0 && S_ISLNK(s.st_mode)) return {};
  auto it = memo.folders.find(folder.string());
  if (it == memo.folders.end()) {
    std::error_code ec;
    const std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return {};
    it = memo.folders.emplace(folder.string(), f.string()).first;
  }
  return (std::filesystem::path(it->second) / leaf).string();
}

}  // namespace

file_identities_kept::file_identities_kept() {
  forget_file_identities();
  identity_memo& memo = identities();
  const std::lock_guard<std::mutex> lock(memo.mutex);
  ++memo.runs;
}

file_identities_kept::~file_identities_kept() {
  forget_file_identities();
  identity_memo& memo = identities();
  const std::lock_guard<std::mutex> lock(memo.mutex);
  --memo.runs;
}

std::string file_identity(const std::string& path) {
  identity_memo& memo = identities();
  {
    const std::lock_guard<std::mutex> lock(memo.mutex);
    if (memo.runs > 0)
      if (const auto it = memo.of.find(path); it != memo.of.end()) return it->second;
    if (!path.empty())
      if (std::string identity = identity_from_folder(memo, path); !identity.empty()) {
        memo.of.emplace(path, identity);
        return identity;
      }
  }
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  const std::string identity = ec ? path : p.string();
  const std::lock_guard<std::mutex> lock(memo.mutex);
  if (memo.runs > 0) memo.of.emplace(path, identity);
  return identity;
}

bool find_file_path(const std::string& project_dir, const std::string& output_dir, const std::string& name,
                    const char* mode, bool for_writing, std::string& resolved) {
  return find_path_with(opens, project_dir, output_dir, name, mode, for_writing, resolved);
}

namespace {

bool is_absolute(const std::string& path) { return !path.empty() && is_separator(path[0]); }

// The one place a file named name is written: an absolute name or output folder stands as given
// (a lone separator is the empty part below the project folder, not the root).
std::string written_at(const std::string& project_dir, const std::string& subdirectory, const std::string& name) {
  if (is_absolute(name)) return name;
  if (is_absolute(subdirectory) && subdirectory.size() > 1) return subdirectory + name;
  return project_dir + subdirectory + name;
}

bool resolve_with(path_test test, char* name, const char* mode, std::string& resolved) {
  resolved.clear();
  unquote_string(name);
  if (!name || !*name) return false;
  const bool writing = mode && (mode[0] == 'w' || mode[0] == 'a');
  const bool quiet = test != opens;
  if (current_run_context().run_number_prefix_on && writing) {
    const std::string prefixed = with_run_prefix(name);
    if (find_path_with(test, project_directory, output_directory_set ? output_directory : std::string(), prefixed,
                       mode, true, resolved))
      return true;
    if (!quiet) std::printf("Error getting new filename from %s\n", prefixed.c_str());
    return false;
  }
  if (find_path_with(test, project_directory, output_directory, name, mode, writing, resolved)) return true;
  if (!quiet) std::printf("Error getting new filename from %s\n", name);
  return false;
}

bool find_path_with(path_test test, const std::string& project_dir, const std::string& output_dir,
                    const std::string& name, const char* mode, bool for_writing, std::string& resolved) {
  auto tried = [&](const std::string& candidate) {
    resolved = with_slashes(candidate);
    return test(resolved, mode);
  };
  std::string subdirectory;
  if (for_writing) {
    make_output_subdirectory(output_dir, project_dir, subdirectory);
    // A result is written where it was asked or not at all: a folder that cannot take it never
    // sends it to the working folder instead, over the files of that name there.
    return tried(written_at(project_dir, subdirectory, name));
  }
  if (tried(name)) return true;
  make_output_subdirectory(output_dir, project_dir, subdirectory);
  // An input beside the project file is found even once an output folder is in use.
  return tried(project_dir + subdirectory + name) || tried(project_dir + name);
}

}  // namespace

void make_output_subdirectory(const std::string& output_dir, const std::string& project_dir,
                              std::string& subdirectory) {
  subdirectory = output_dir;
  const std::string output = with_slashes(output_dir), project = with_slashes(project_dir);
  // Only an output directory that lies under the project directory has a part below it.
  if (project.empty() || output.compare(0, project.size(), project) != 0) return;
  subdirectory = output_dir.substr(project_dir.size());
  const std::string full = with_slashes(project_dir + subdirectory);
  // The current directory is about to change: a relative project directory must keep
  // pointing where it did.
  if (!std::filesystem::path(project).is_absolute() && project_dir == project_directory) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(project, ec).string();
    if (!ec) set_project_directory(absolute, absolute.size());
  }
  if (chdir(full.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(full, ec);
    // A directory just made is entered too, so later runs see the same current directory.
    if (ec || chdir(full.c_str()) != 0) subdirectory.clear();
  }
  // Paths given relative to the folder left name other files now.
  forget_file_identities();
  set_output_directory(subdirectory);
}

void set_output_directory(const std::string& directory) {
  output_directory = directory;
  if (output_directory.empty() || !is_separator(output_directory.back())) output_directory += '/';
  output_directory_set = true;
}

void set_project_directory(const std::string& directory, size_t length) {
  project_directory = directory.substr(0, length);
  if (!project_directory.empty() && !is_separator(project_directory.back())) project_directory += '/';
}

}  // namespace pluvo
