/*
 * Runs a program in a child process with chosen input, captures what it prints and its exit
 * status, and supplies the PNG, file, FIFO and scratch-directory helpers that go with such runs.
 * run_program creates the channels and forks; exec_child rewires the descriptors and executes the
 * program, while pump in the parent moves the data until all the channels close, and only then is
 * the child reaped. Where root is to be dropped, stage_for_nobody goes first, since it fills in
 * the program directory that the run reads from the same options. Setup errors in the parent throw
 * through check, whereas the child reports its own through exit codes.
 */
#include "cli_harness.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

std::string program_path(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }

std::string data_path(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

namespace {

// The message is built from errno, so the tested call must be the last thing to have set it.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Under AddressSanitizer the address-space limit would break the sanitizer
// itself, so the allocator is told the limit instead.
void limit_memory(size_t megabytes) {
#if defined(__SANITIZE_ADDRESS__)
  const char* current = std::getenv("ASAN_OPTIONS");
  std::string options = std::string(current ? current : "") + ":max_allocation_size_mb=" +
                        std::to_string(megabytes) + ":allocator_may_return_null=1";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
  // The cast comes before the shift so that the arithmetic is done in rlim_t: 64 megabytes becomes
  // 67108864 bytes.
  const rlim_t bytes = rlim_t(megabytes) << 20;
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
#endif
}

// PNGSPLIT_TEST_WRAPPER (say, valgrind and its options) runs every program
// under that command, found by name on PATH so that argv[0] stays the name.
// Runs that need another invocation name or a memory limit run unwrapped.
std::vector<std::string> wrapper_command(const run_options& options) {
  const char* wrapper = std::getenv("PNGSPLIT_TEST_WRAPPER");
  // An empty result means "run directly"; exec_child tests for exactly that.
  if (!wrapper || !*wrapper || !options.argv0.empty() || options.memory_limit_mb) return {};
  std::vector<std::string> words;
  std::istringstream in(wrapper);
  // Words split on whitespace alone, so quotes in the variable do not group anything.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The folder the program runs from: the build's, or a copy's.
std::string run_dir(const run_options& options) {
  return options.program_dir.empty() ? PROGRAM_DIR : options.program_dir;
}

[[noreturn]] void exec_wrapped(std::vector<std::string> command, const std::string& program_dir,
                               const std::vector<std::string>& argv) {
  const char* path = std::getenv("PATH");
  // The program's folder goes first on PATH, so the wrapper finds the tested build before any
  // installed program of the same name.
  setenv("PATH", (program_dir + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // These pointers refer into the strings of command, which must not change from here to execvp.
  for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Root's groups go too where allowed (a user namespace may refuse), so only
// the permissions for others apply.
bool become_nobody() {
  const uid_t nobody = 65534;
  setgroups(0, nullptr);
  // The group has to change before the user: once setuid has given up root, setgid would be
  // refused.
  return setgid(nobody) == 0 && setuid(nobody) == 0;
}

// Runs only in the forked child and never returns. Exit codes 125, 126 and 127 stand for a failed
// drop of root, a failed open of the output file and a failed exec.
[[noreturn]] void exec_child(const std::string& path, const std::vector<std::string>& argv,
                             const run_options& options, int in_fd, int out_fd, int err_fd) {
  if (options.memory_limit_mb) limit_memory(options.memory_limit_mb);
  dup2(in_fd, 0);
  if (options.close_stdout) {
    close(1);
  } else if (!options.stdout_path.empty()) {
    // Opened before root is dropped, so the file may lie where nobody could not create it.
    int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
  } else {
    dup2(out_fd, 1);
  }
  dup2(err_fd, 2);
  // Closes the inherited pipe ends too. If the child kept the write end of its own input, it would
  // never see end of file there.
  for (int fd = 3; fd < 256; ++fd) close(fd);
  if (options.drop_root && geteuid() == 0 && !become_nobody()) _exit(125);
  const std::vector<std::string> wrapper = wrapper_command(options);
  if (!wrapper.empty()) exec_wrapped(wrapper, run_dir(options), argv);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(path.c_str(), args.data());
  _exit(127);
}


// Feeds standard input and drains both output pipes without deadlocking.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, run_result& result) {
  size_t written = 0;
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  char chunk[65536];
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    // poll skips negative descriptors and leaves their revents at zero, which is why a finished
    // channel is marked with -1.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    for (int k = 0; k < 2; ++k) {
      // Any event leads to a read, including a bare hang-up. End of file gives 0 and a
      // pseudo-terminal whose other side has closed may give an error; both end the channel.
      if (!fds[k].revents) continue;
      int& fd = k == 0 ? out_fd : err_fd;
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) {
        (k == 0 ? result.out : result.err).append(chunk, size_t(n));
      } else {
        close(fd);
        fd = -1;
      }
    }
    if (fds[2].revents) {
      // A program may exit without reading all its input. The failed write, or an event without
      // POLLOUT, then just closes the pipe and drops the rest.
      ssize_t n = (fds[2].revents & POLLOUT) ? write(in_fd, input.data() + written, input.size() - written) : -1;
      if (n > 0) written += size_t(n);
      if (n <= 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
}

// Under AddressSanitizer a refused allocation also leaves the allocator's
// own warning line on standard error; it is not the program's output.
void drop_allocator_warnings(std::string& err) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string marker = "WARNING: AddressSanitizer failed to allocate";
  // Cuts the whole line around each marker. In "a\n==1==WARNING: ...\nb\n" the marker is at 7 and
  // the line starts at 2, so "a\nb\n" remains and the search resumes at 2.
  for (size_t at = err.find(marker); at != std::string::npos; at = err.find(marker, at)) {
    const size_t line_end = err.rfind('\n', at);
    const size_t start = line_end == std::string::npos ? 0 : line_end + 1;
    const size_t end = err.find('\n', at);
    err.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    at = start;
  }
#else
  (void)err;
#endif
}

// A pseudo-terminal in raw mode, so the bytes written to it arrive unchanged.
void open_terminal(int& controller, int& terminal) {
  controller = posix_openpt(O_RDWR | O_NOCTTY);
  // The terminal side can be opened only after grantpt and unlockpt have succeeded.
  check(controller >= 0 && grantpt(controller) == 0 && unlockpt(controller) == 0, "posix_openpt");
  const char* name = ptsname(controller);
  check(name != nullptr, "ptsname");
  terminal = open(name, O_RDWR | O_NOCTTY);
  check(terminal >= 0, "open pseudo-terminal");
  termios mode;
  check(tcgetattr(terminal, &mode) == 0, "tcgetattr");
  cfmakeraw(&mode);
  check(tcsetattr(terminal, TCSANOW, &mode) == 0, "tcsetattr");
}

}  // namespace

run_result run_program(const std::string& name, const std::vector<std::string>& args,
                       const run_options& options) {
  // Without this, writing to a child that has closed its input would kill the test process. An
  // ignored signal stays ignored across exec, so the child starts with it ignored as well.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  check(pipe(in) == 0 && pipe(err) == 0, "pipe");
  if (options.stdout_tty)
    open_terminal(out[0], out[1]);
  else
    check(pipe(out) == 0, "pipe");
  std::vector<std::string> argv{options.argv0.empty() ? name : options.argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  // The path uses the real name even when argv0 replaces the first argument.
  const std::string path = run_dir(options) + "/" + name;
  pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) exec_child(path, argv, options, in[0], out[1], err[1]);
  // The parent must give up the child's ends before pumping; while it held a write end, the output
  // channels would never report their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  run_result result;
  // Draining comes before waitpid, because a child blocked on a full pipe would never exit.
  pump(in[1], options.stdin_data, out[0], err[0], result);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (options.memory_limit_mb) drop_allocator_warnings(result.err);
  // Death by signal is mapped as shells do it: signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

// Whether nobody may access `path` in `mode`, asked by a child that became
// nobody as a run that drops root does; nullopt when it could not become nobody.
std::optional<bool> nobody_may(const std::string& path, int mode) {
  pid_t pid = fork();
  check(pid >= 0, "fork");
  // The answer travels in the exit code: 0 for allowed, 1 for refused, 2 for not having become
  // nobody.
  if (pid == 0) _exit(!become_nobody() ? 2 : access(path.c_str(), mode) == 0 ? 0 : 1);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace

// Returns an empty string when the run can go ahead, otherwise the reason it cannot. Without root,
// options stay untouched. A second call with the same name and directory throws, since copy_file
// does not overwrite.
std::string stage_for_nobody(const std::string& name, const temp_dir& dir, run_options& options) {
  if (geteuid() != 0) return "";
  const std::string bin = dir / "nobody-bin", copy = bin + "/" + name;
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(program_path(name), copy);
  // mkdtemp makes its directory accessible to the owner alone, so it has to be opened up along
  // with the copy.
  for (const std::string& path : {dir.path(), bin, copy}) chmod(path.c_str(), 0755);
  options.program_dir = bin;
  const std::optional<bool> may_run = nobody_may(copy, R_OK | X_OK);
  if (!may_run) return "root cannot become nobody here";
  if (*may_run) return "";
  // Name the first directory on the way that nobody may not enter.
  const std::string& path = dir.path();
  // For "/tmp/a/b" this tries "/tmp" and then "/tmp/a"; the last component is left out, as its
  // mode was set above.
  for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
    const std::string above = path.substr(0, end);
    if (!nobody_may(above, X_OK).value_or(false))
      return "nobody may not enter " + above + ", which holds the test directory; " +
             "point TMPDIR at a directory others may enter to run it";
  }
  return "nobody cannot run programs from " + bin;
}

namespace {

// Needs a png whose begin-read call succeeded, since the size comes from there. libpng converts to
// 8-bit RGBA whatever the file holds, so a successful decode says nothing about the stored format.
bool finish_decode(png_image& png, rgba_image& image) {
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  // Widening first matters: 65536 by 65536 would wrap to 0 in 32 bits.
  image.pixels.assign(size_t(png.width) * png.height, 0);
  return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

bool header_is_rgba8(const std::string& bytes) {
  static const char signature[] = "\x89PNG\r\n\x1a\n";
  // After the 8 signature bytes and the 4-byte chunk length comes the type at 12. The header data
  // starts at 16 with width and height, which puts bit depth at 24 and colour type at 25, where 6
  // is RGBA. The size test runs first to keep those reads in range.
  return bytes.size() > 26 && bytes.compare(0, 8, signature, 8) == 0 &&
         bytes.compare(12, 4, "IHDR") == 0 && bytes[24] == 8 && bytes[25] == 6;
}

}  // namespace

bool decode_png_file(const std::string& path, rgba_image& image) {
  png_image png;
  // libpng's simplified API requires a zeroed structure with its version set before any other
  // call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  return finish_decode(png, image);
}

bool decode_png_bytes(const std::string& bytes, rgba_image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  return finish_decode(png, image);
}

// A file that cannot be opened reads as empty and so yields false.
bool is_rgba8_png_file(const std::string& path) { return header_is_rgba8(read_file(path)); }
bool is_rgba8_png_bytes(const std::string& bytes) { return header_is_rgba8(bytes); }

// The zero stride means tightly packed rows, so pixels must cover width times height.
bool write_png(const std::string& path, const rgba_image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool file_exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pngsplit-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real name only after this
  // call.
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

fifo_writer::fifo_writer(const std::string& path, std::string bytes) : path_(path) {
  check(mkfifo(path.c_str(), 0644) == 0, "mkfifo");
  // Opening a FIFO for writing blocks until a reader appears, hence the thread. It has its own
  // copy of bytes but reaches path_ through this, so the object must stay in place until the join.
  thread_ = std::thread([this, bytes] {
    FILE* fifo = std::fopen(path_.c_str(), "wb");
    if (!fifo) return;
    std::fwrite(bytes.data(), 1, bytes.size(), fifo);
    std::fclose(fifo);
  });
}

fifo_writer::~fifo_writer() {
  // A non-blocking open for reading succeeds at once and releases a thread still waiting in fopen
  // because nobody read the FIFO. The descriptor is closed only after the join, so the writer
  // keeps a reader.
  int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  thread_.join();
  if (fd >= 0) close(fd);
}
