// Runs the built programs as child processes and reads back what they wrote:
// the pieces every command-line test table is made of.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct run_options {
  std::string argv0;       // invocation name; the program's name when empty
  std::string stdin_data;  // bytes fed to standard input
  std::string stdout_path; // when set, standard output goes to this path
  bool close_stdout = false;
  bool drop_root = false;  // run as nobody when root, so permissions apply
  std::string program_dir; // runs the program found here instead of the build's
  bool stdout_tty = false;      // standard output is a pseudo-terminal; `out` holds what reached it
  size_t memory_limit_mb = 0;   // when set, the child cannot obtain more memory than this
};

struct run_result {
  int status = -1;  // exit status, or 128 + signal for a killed child
  std::string out;  // standard output (empty when redirected or closed)
  std::string err;  // standard error
};

// Path of a built program, by name.
std::string program_path(const std::string& name);
// Path of a file under tests/data.
std::string data_path(const std::string& name);

run_result run_program(const std::string& name, const std::vector<std::string>& args,
                       const run_options& options = {});

// An 8-bit RGBA image in memory, one 32-bit word per pixel as it lies in the file.
struct rgba_image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const rgba_image& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};

// Decodes a PNG (file or bytes) to 8-bit RGBA; false when the library refuses it.
bool decode_png_file(const std::string& path, rgba_image& image);
bool decode_png_bytes(const std::string& bytes, rgba_image& image);
// True when the PNG's header says 8-bit RGBA (colour type 6, depth 8).
bool is_rgba8_png_file(const std::string& path);
bool is_rgba8_png_bytes(const std::string& bytes);
// Writes an 8-bit RGBA PNG.
bool write_png(const std::string& path, const rgba_image& image);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Makes a FIFO at `path` and feeds it `bytes` once a reader opens it; if no
// reader ever does, the destructor opens it itself so nothing hangs.
class fifo_writer {
 public:
  fifo_writer(const std::string& path, std::string bytes);
  ~fifo_writer();
  fifo_writer(const fifo_writer&) = delete;
  fifo_writer& operator=(const fifo_writer&) = delete;

 private:
  std::string path_;
  std::thread thread_;
};

// A fresh directory, removed with its contents when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A run that drops root needs the program where nobody can reach it, and a
// build directory may be closed to others. Copies program `name` into a
// folder of `dir` (made 0755 along with `dir`) and points `options` at the
// copy. Returns "" when nobody can run the copy, or when not root (nothing is
// dropped then); otherwise why nobody cannot.
std::string stage_for_nobody(const std::string& name, const temp_dir& dir, run_options& options);
