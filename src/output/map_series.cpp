// Gridded output forms and the writer of one gridded series.
#include "output/map_series.hpp"

#include <cstdint>
#include <cstring>

#include "common/error_state.hpp"
#include "common/process.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Binary datasets are little-endian whatever the machine.
void put_int32(std::FILE* f, int32_t v) {
  // The cast to unsigned keeps the bit pattern and makes the right shifts well defined for
  // negative values. The lowest byte goes first, so 3000 (0x0BB8) is written as B8 0B 00 00.
  const uint32_t u = uint32_t(v);
  const unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  std::fwrite(b, 1, 4, f);
}

void put_int16(std::FILE* f, int16_t v) {
  const uint16_t u = uint16_t(v);
  const unsigned char b[2] = {uint8_t(u), uint8_t(u >> 8)};
  std::fwrite(b, 1, 2, f);
}

void put_double(std::FILE* f, double v) {
  uint64_t u;
  // Copying the bits into an integer lets the loop take bytes by value, lowest first, so the
  // result does not depend on how the machine stores a double.
  std::memcpy(&u, &v, sizeof u);
  unsigned char b[8];
  for (int i = 0; i < 8; i++) b[i] = uint8_t(u >> (8 * i));
  std::fwrite(b, 1, 8, f);
}

// A cell belongs to the map when its cell number is nonzero; the number itself is not used to look
// up values.
bool active(const grid<int32_t>& mask, int r, int c) { return mask(r, c) != 0; }

// Each dataset header failure stops the run with the path named.
bool open_dataset(const std::string& path, checked_file& file, const char* mode) {
  // The mode comes from the caller because binary datasets need "wb": in text mode some platforms
  // would expand a byte that happens to equal a newline.
  if (checked_file_open(file, path.c_str(), mode)) return true;
  set_error(59, "", path);
  return false;
}

}  // namespace

void write_ascii_grid_header(std::FILE* f, const grid<int32_t>& mask, double north, double south, double east,
                             double west, int rows, int cols, const double* values, double cell_size) {
  std::fprintf(f, "ncols \t%d\n", cols);
  std::fprintf(f, "nrows \t%d\n", rows);
  // The corner is given as the centre of the lower left cell, hence the half cell. The smaller of
  // the two bounds is taken, so swapped bounds give the same corner: west 100, east 400 and cell
  // size 30 print 115.00.
  std::fprintf(f, "xllcenter %9.2lf\n", (east < west ? east : west) + cell_size / 2.0);
  std::fprintf(f, "yllcenter %9.2lf\n", (north < south ? north : south) + cell_size / 2.0);
  std::fprintf(f, "cellsize %9.2lf\n", cell_size);
  std::fprintf(f, "NODATA_value -9999.99\n");
  // k advances only on active cells, so values must hold one entry per active cell from index 1
  // on, in this same row order; entry 0 is not read. A mask row 1 0 1 prints values[1], the
  // no-data value, values[2].
  int k = 0;
  for (int r = 1; r <= rows; r++) {
    for (int c = 1; c <= cols; c++)
      std::fprintf(f, "%6.4lf ", active(mask, r, c) ? values[++k] : ascii_grid_nodata);
    std::fputc('\n', f);
  }
}

void write_grass_bounds(std::FILE* f, double north, double south, double east, double west, int rows, int cols) {
  std::fprintf(f, "north: %9.2lf\n", north);
  std::fprintf(f, "south: %9.2lf\n", south);
  std::fprintf(f, "east: %9.2lf\n", east);
  std::fprintf(f, "west: %9.2lf\n", west);
  std::fprintf(f, "rows: %5d\n", rows);
  std::fprintf(f, "cols: %5d\n", cols);
}

void write_grass_header(std::FILE* f, const grid<int32_t>& mask, double north, double south, double east,
                        double west, int rows, int cols, const double* values) {
  write_grass_bounds(f, north, south, east, west, rows, cols);
  int k = 0;
  for (int r = 1; r <= rows; r++) {
    // Cells outside the mask are written as 0.0 here, so a reader cannot tell them from active
    // cells whose value is zero.
    for (int c = 1; c <= cols; c++) std::fprintf(f, "%lf ", active(mask, r, c) ? values[++k] : 0.0);
    std::fputc('\n', f);
  }
}

bool write_ascii_dataset_header(const std::string& path, checked_file& file, int object_id, const std::string& name,
                                int rows, int cols) {
  // On success the stream stays open in the caller's file, and the step records are appended after
  // this header.
  if (!open_dataset(path, file, "w")) return false;
  std::FILE* f = file.stream;
  std::fprintf(f, "DATASET\n");
  std::fprintf(f, "OBJTYPE grid2d\n");
  std::fprintf(f, "BEGSCL\n");
  std::fprintf(f, "OBJID %d\n", object_id);
  std::fprintf(f, "ND %d\n", rows * cols);
  std::fprintf(f, "NC %d\n", rows * cols);
  std::fprintf(f, "NAME %s\n", name.c_str());
  return true;
}

bool write_binary_dataset_header(const std::string& path, checked_file& file, int object_id, const std::string& name,
                                 int rows, int cols) {
  if (!open_dataset(path, file, "wb")) return false;
  std::FILE* f = file.stream;
  // Fifteen 4-byte integers make 60 bytes, and the 40-byte name brings the header to 100. The
  // order and widths are the format, and the two rows * cols entries match ND and NC of the ASCII
  // form.
  const int32_t head[] = {3000, 100, 4, 110, 8, 120, 2, 130, 160, object_id, 170, rows * cols, 180, rows * cols, 190};
  for (int32_t v : head) put_int32(f, v);
  // The name field is 40 bytes: the name, cut at 40, padded with zero bytes.
  char text[40] = {};
  // A name of 40 or more bytes fills the field with no zero byte at its end.
  std::memcpy(text, name.data(), name.size() < sizeof text ? name.size() : sizeof text);
  std::fwrite(text, 1, sizeof text, f);
  return true;
}

void write_dataset_header(int object_id, const std::string& path, const std::string& name, checked_file& file,
                          const model_state& m) {
  // With numbered grids chosen and the binary form off, file is left untouched. The writers'
  // results are dropped here, so a failed open shows only through the error state.
  if (m.map_output_type2)
    write_binary_dataset_header(path, file, object_id, name, m.grid_rows, m.grid_cols);
  else if (!m.map_type_zero_on)
    write_ascii_dataset_header(path, file, object_id, name, m.grid_rows, m.grid_cols);
}

void write_map_step_record(std::FILE* f, double time, int rows, int cols, const grid<int32_t>& mask,
                           const double* values, bool binary) {
  // A binary step is a 4-byte code, a 2-byte field and an 8-byte time, then all statuses, then all
  // values. A 2 x 3 grid takes 14 + 12 + 48 = 74 bytes.
  if (binary) {
    put_int32(f, 200);
    put_int16(f, 1);
    put_double(f, time);
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++) put_int16(f, active(mask, r, c) ? 1 : 0);
    int k = 0;
    for (int r = 1; r <= rows; r++)
      for (int c = 1; c <= cols; c++) put_double(f, active(mask, r, c) ? values[++k] : 0.0);
    return;
  }
  std::fprintf(f, "TS 1 %lf\n", time);
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) std::fprintf(f, "%d\n", active(mask, r, c) ? 1 : 0);
  // Only the value pass advances k, since the status pass reads the mask alone; inactive cells
  // still get a line, so each step has rows * cols values.
  int k = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) std::fprintf(f, "%lf\n", active(mask, r, c) ? values[++k] : 0.0);
}

void write_dataset_end(std::FILE* f, bool binary) {
  if (binary)
    put_int32(f, 210);
  else
    std::fprintf(f, "ENDDS\n");
}

std::string directory_prefix(const std::string& directory) {
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\') return directory;
  return directory + "/";
}

void map_series_writer_init(map_series_writer& w) {
  w = map_series_writer();
}

void place_map_on_grid(map_series_writer& w, const double* values, const model_state& m) {
  // The reset discards earlier settings, so this must come before map_series_writer_open. The
  // writer then keeps bare pointers: the values array and m's cell map must stay in place while it
  // is used, and resizing a vector behind values would leave the pointer stale.
  map_series_writer_init(w);
  w.values = values;
  w.cell_map = &m.cell_number_grid;
}

bool map_form_chosen(const model_state& m) { return m.map_type_zero_on || m.map_output_on; }

int map_series_output_type(const model_state& m) {
  if (m.map_type_zero_on) return 1;
  return m.map_output_type2 ? 3 : 2;
}

void size_cell_array(std::vector<double>& v, const model_state& m) {
  // Cells count from 1, so ten cells need eleven entries. An array long enough keeps its contents;
  // a shorter one is refilled with zeros, losing what it held.
  const size_t n = size_t(m.cell_count) + 1;
  if (v.size() < n) v.assign(n, 0.0);
}

void map_series_writer_open(map_series_writer& w, int output_type, const std::string& name, const char* extension,
                            const char* dataset_extension, int series_number, const std::string& dataset_name,
                            model_state& m) {
  w.output_type = output_type;
  w.name = name;
  w.extension = extension ? extension : "";
  w.dataset_extension = dataset_extension ? dataset_extension : "";
  w.dataset_name = dataset_name;
  const int rows = m.grid_rows;
  const int cols = m.grid_cols;
  const std::string path = w.name + w.extension;
  // Type 1 opens nothing here, because map_series_write_step makes a new file per output time and
  // uses name as a directory. For types 2 and 3 name is the start of the file path itself.
  if (output_type == 3)
    write_binary_dataset_header(path, w.file, series_number, dataset_name, rows, cols);
  else if (output_type == 2)
    write_ascii_dataset_header(path, w.file, series_number, dataset_name, rows, cols);
}

void map_series_accumulate(map_series_writer& w) {
  // A negative count is treated as zero, and the extra entry serves the 1-based rows.
  const size_t n = size_t(w.outer_count < 0 ? 0 : w.outer_count) + 1;
  if (w.sum_a.size() < n) w.sum_a.assign(n, 0.0);
  if (w.source_b && w.sum_b.size() < n) w.sum_b.assign(n, 0.0);
  if (w.difference_on && w.difference.size() < n) w.difference.assign(n, 0.0);
  for (int r = 1; r <= w.outer_count; r++) {
    double a = 0.0;
    for (int c = 1; c <= w.inner_count; c++) a += w.source_a[r][c];
    // Each call replaces the row sums rather than adding to those of earlier steps. A row of 2 and
    // 3 in source_a and 1 and 1 in source_b gives 5, 2 and a difference of 3; without source_b the
    // difference is sum_a.
    w.sum_a[size_t(r)] = a;
    if (w.source_b) {
      double b = 0.0;
      for (int c = 1; c <= w.inner_count; c++) b += w.source_b[r][c];
      w.sum_b[size_t(r)] = b;
    }
    if (w.difference_on) w.difference[size_t(r)] = w.sum_a[size_t(r)] - (w.source_b ? w.sum_b[size_t(r)] : 0.0);
  }
}

void map_series_write_step(map_series_writer& w, double time, const model_state& m) {
  // The sums are refreshed before the check below, so they are updated even when the writer has no
  // map to write.
  if (w.accumulate_on && w.source_a) map_series_accumulate(w);
  if (!w.cell_map || !w.values) return;
  const grid<int32_t>& mask = *w.cell_map;
  if (w.output_type == 1) {
    // Numbered as the map time's other grids: a continuation goes on from the run it continues
    // instead of writing over that run's first maps.
    char number[16];
    // Four digits are a minimum: index 7 gives ".0007" and 12345 gives ".12345". With directory
    // "out", dataset name "depth", no extension and dataset extension ".asc", the path is
    // "out/depth.0007.asc".
    std::snprintf(number, sizeof number, ".%04d", m.map_index);
    const std::string path = directory_prefix(w.name) + w.dataset_name + w.extension + number + w.dataset_extension;
    if (!quiet_console) std::printf("opening file %s\n", path.c_str());
    checked_file grid_file;
    if (!checked_file_open(grid_file, path.c_str(), 'w')) {
      std::printf("Can't open map for writing: %s\n", path.c_str());
      report_code(4000);
      return;
    }
    write_ascii_grid_header(grid_file.stream, mask, m.grid_north, m.grid_south, m.grid_east, m.grid_west,
                            m.grid_rows, m.grid_cols, w.values, m.cell_size);
    checked_file_close(grid_file);
  } else if ((w.output_type == 2 || w.output_type == 3) && w.file.is_open()) {
    write_map_step_record(w.file.stream, time, m.grid_rows, m.grid_cols, mask, w.values, w.output_type == 3);
  }
}

void map_series_writer_close(map_series_writer& w) {
  if (w.file.is_open() && w.output_type == 1) std::fprintf(w.file.stream, "ENDDS\n");
  const char* names[3] = {"sum_a", "sum_b", "difference"};
  for (int i = 0; i < 3; i++)
    if (w.sums_out_of_range[i]) std::printf("Error: bad range addressed in array %s\n", names[i]);
  // Only the sums are emptied; the next map_series_accumulate would size them again from zeros.
  w.sum_a.clear();
  w.sum_b.clear();
  w.difference.clear();
  checked_file_close_void(w.file);
}

}  // namespace pluvo
