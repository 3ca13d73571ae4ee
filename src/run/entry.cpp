#include "run/entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration/calibration_modes.hpp"
#include "common/crew.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "common/run_context.hpp"
#include "common/text_numbers.hpp"
#include "run/driver.hpp"

namespace pluvo {

namespace {

const double version_number = 7.0;
const char version_letter = ' ';

bool starts_with(const char* s, const char* prefix, size_t n) { return std::strncmp(s, prefix, n) == 0; }

// Reads a count written right after a two-letter option; stays 1 when there is none.
int count_after(const char* option) {
  int n = 1;
  const char* digits = option + 2;
  if (!read_whole_int(digits, digits + std::strlen(digits), n)) n = 1;
  return n;
}

void web_header() {
  std::printf("%s%c%c\n", "Content-Type:text/text;charset=iso-8859-1", '\r', '\n');
  std::printf("<title>PLUVO Test Case</title><body><P> Web version of PLUVO (%2.1lf%c) with SCE starting...</P><P>",
              version_number, version_letter);
  const char* length_text = std::getenv("CONTENT_LENGTH");
  long long length = -1;
  if (length_text && read_whole_int64(length_text, length_text + std::strlen(length_text), length) && length >= 0 &&
      length <= 1024) {
    char form[1025] = {};
    long n = 0;
    for (int c; n < length && (c = std::getchar()) != EOF && c != '\n';) form[n++] = char(c);
    std::fputs(form, stdout);
  } else {
    std::printf("<P>Error in invocation - wrong FORM probably.");
  }
}

// A first run refused on the input every run of the batch reads alike (the gate compares the
// outputs of every run already): the others would be refused the same way, so none is started.
bool refused_for_every_run(const run_context& first) {
  if (!first.refused_on_shared_input) return false;
  std::printf("Error: Run 0 of the batch was refused before it started, and no replacement value had been read into "
              "its input: the other %d runs would be refused the same way and were not started.\n",
              first.run_count - 1);
  return true;
}

// The most runs one batch or Monte Carlo command may ask for.
const int max_run_count = 1000000;

// A command line that names no mode, or asks for a count of runs that cannot be made, is a
// mistake the shell should see: the run never started.
bool command_line_refused(int argc, char** argv, int count, const command_line& cl) {
  // A count of -1 is a count here, not the usage signal: the mode says which.
  const char* digits = argv[1] + 2;  // the N of -b[N] and -m[N], read whole: "-b2x" is no 2
  int whole = 0;
  if ((cl.mode == 3 || cl.mode == 6) && *digits && !read_whole_int(digits, digits + std::strlen(digits), whole)) {
    std::printf("Error: The run count \"%.100s\" of option %.100s is not a whole number; nothing was run.\n", digits,
                argv[1]);
  } else if ((cl.mode == 3 || cl.mode == 6) && (count < 1 || count > max_run_count)) {
    std::printf("Error: The run count %d of option %s is outside 1 to %d; nothing was run.\n", count, argv[1],
                max_run_count);
  } else if (cl.mode == 0 && argc > 2) {
    std::printf("Error: Unknown option %s on the command line; nothing was run.\n", argv[1]);
  } else {
    return false;
  }
  run_stopped_on_error = true;
  return true;
}

}  // namespace

void print_usage() {
  // Exactly the modes parse_command_line knows, in words a user can act on.
  std::fputs("\nUsage: pluvo [-option] inputfile\n\n"
             " A single argument is a project file, run once; an option takes effect only with the\n"
             " input file after it:\n\n"
             "      pluvo project_file           one run of the project file\n"
             "      pluvo -b[N] project_file     batch mode: N runs of the project file, numbered 0000_ on\n"
             "      pluvo -c sce_inputfile       SCE-UA calibration\n"
             "      pluvo -m[N] mc_inputfile     Monte Carlo calibration: N runs\n"
             "      pluvo -s sen_inputfile       sensitivity mode: 500 Monte Carlo runs\n"
             "      pluvo -slm control_file      estimation toolbox: Levenberg-Marquardt (/r after the\n"
             "                                   control file continues from its restart file)\n"
             "      pluvo -ms control_file       estimation toolbox: multistart\n"
             "      pluvo -tr control_file       estimation toolbox: trajectory repulsion\n"
             "      pluvo -mlsl control_file     estimation toolbox: multi-level single linkage\n"
             "      pluvo -v x                   version information (nothing is run)\n"
             "      pluvo -h x                   nothing is run\n\n"
             "  N is a count of runs (1 when left out); the calibration and control files are described\n"
             "  in README.md.\n\n",
             stdout);
}

void print_version() {
  std::printf("\n    -- PLUVO version %4.2lf%c --\n \n", version_number, version_letter);
  std::fputs("    PLUVO watershed model, developed by the PLUVO hydrology group.\n \n", stdout);
  std::fputs("    The SCE-UA calibration routines were adapted from code of a university\n"
             "    department of hydrology and water resources.\n \n", stdout);
  std::fputs("    Contact: PLUVO model support\n"
             "             Hydrology Group, Watershed Modelling Laboratory\n \n", stdout);
  std::fputs("Intended for use with VOK Version 9.0 or higher", stdout);
  std::fputs("\n \n", stdout);
}

int parse_command_line(int argc, char** argv, command_line& cl) {
  cl = command_line();
  if (argc < 2) {
    print_usage();
    return -1;
  }
  auto copy_name = [&](const char* name) {
    std::strncpy(cl.file_name, name, sizeof cl.file_name - 1);
    cl.file_name[sizeof cl.file_name - 1] = 0;
  };
  if (argc == 2) {
    cl.mode = 1;
    copy_name(argv[1]);
    return 1;
  }
  const char* option = argv[1];
  int count = 1;
  if (starts_with(option, "-slm", 4)) cl.mode = 8;
  else if (std::strcmp(option, "-ms") == 0) cl.mode = 9;
  else if (starts_with(option, "-tr", 2)) cl.mode = 10;
  else if (starts_with(option, "-mlsl", 4)) cl.mode = 11;
  else if (starts_with(option, "-s", 2)) cl.mode = 7;
  else if (starts_with(option, "-c", 2)) cl.mode = 2;
  else if (starts_with(option, "-b", 2)) {
    cl.mode = 3;
    count = count_after(option);
  } else if (starts_with(option, "-m", 2)) {
    cl.mode = 6;
    count = count_after(option);
  } else if (starts_with(option, "-h", 2)) cl.mode = 5;
  else if (starts_with(option, "-v", 2)) cl.mode = 4;
  else {
    print_usage();
    return -1;
  }
  if (cl.mode != 4) copy_name(argv[2]);
  return count;
}

void print_index_triples(int** grid, int rows, int columns, int /*count*/, const int* row_list,
                         const int* col_list, int* number_list, int k) {
  int counter = 1;
  for (int i = 1; i <= rows; i++) {
    for (int j = 1; j <= columns; j++) {
      if (grid[i][j] == 0) continue;
      if (i == row_list[k] && j == col_list[k]) {
        number_list[k] = counter;
        std::printf("%d  %d   %d \n", i, j, counter);
        break;  // go on with the next row
      }
      counter++;
    }
  }
}

int pluvo_main(int argc, char** argv) {
  int result = 0;
  if (argc > 0 && std::strstr(argv[0], "web")) {
    web_mode = true;
    web_header();
  } else {
    // The threads the loops may run on: the count asked for, cut to the cores the run is given.
    std::printf("Parallel version of PLUVO (%2.1lf%c) with SCE (OpenMP), %d total threads.\n", version_number,
                version_letter, crew_threads());
    std::fflush(stdout);
  }
  command_line cl;
  const int count = parse_command_line(argc, argv, cl);
  const bool refused = command_line_refused(argc, argv, count, cl);
  if (!refused && cl.mode != 0) {
    switch (cl.mode) {
      case 1:
        result = run_pluvo(cl.file_name, nullptr, argv[1]);
        break;
      case 2:
        parallel_run_count = 1;
        run_stopped_on_error = run_sce_calibration(row_decomposition, cl.file_name, run_pluvo) != 1;
        break;
      case 3:
        std::printf("PLUVO is running in batch mode, and is running %d runs...\n", count);
        for (int i = 0; i < count; i++) {
          // Run i takes line i + 1 of the value file and numbers its files with i.
          run_context context;
          context.run_index = i;
          context.line_from_caller = true;
          context.run_number_prefix_on = 1;
          context.run_number = i;
          context.run_count = count;
          run_pluvo(cl.file_name, nullptr, argv[1], context);
          if (i == 0 && count > 1 && refused_for_every_run(context)) break;
          if (stop_signal != 0) break;
        }
        break;
      case 4:
        print_version();
        break;
      case 6:
        parallel_run_count = 1;
        run_stopped_on_error = run_monte_carlo(row_decomposition, count, cl.file_name, run_pluvo) != 1;
        break;
      case 7: {
        montecarlo sampler(500 / parallel_run_count, cl.file_name, row_decomposition, run_pluvo);
        sampler.set_model_run(calibration_objective);
        if (sampler.run() != 0) sampler.write_best();
        else run_stopped_on_error = true;
        break;
      }
      case 8:
        // The shell learns of a refused input or a failed estimation, not of the model runs'
        // own stops, which the estimation has already weighed.
        run_stopped_on_error = slm_vyn_main(argc, argv, run_pluvo) != 0;
        break;
      case 9:
        run_stopped_on_error = multistart_main(argc, argv, run_pluvo) != 0;
        break;
      case 10:
        run_stopped_on_error = trajectory_repulsion_main(argc, argv, run_pluvo) != 0;
        break;
      case 11:
        run_stopped_on_error = mlsl_main(argc, argv, run_pluvo) != 0;
        break;
      default:
        break;
    }
  }
  if (web_mode) std::printf("</P></body>\n");
  return result;
}

}  // namespace pluvo
