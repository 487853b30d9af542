// The splitters' command-line behaviour, run as child processes: one table of
// programs, and every case of the frame checked against each of them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include "cli_harness.h"
#include "split_checks.h"

namespace {

// One row per program under test. The flags carry the differences in behaviour that the shared
// cases allow for.
struct splitter_program {
  const char* name;
  bool wide_usage;   // two blanks after the program name
  bool always_both;  // attempts output 2 after output 1 failed
};

const splitter_program programs[] = {
    {"split-waves", false, false},
    {"split-ripples", false, false},
    {"split-hex", false, false},
    {"split-noise", false, true},
    {"split-weave", true, false},
    {"split-halftone", true, false},
    {"split-scatter", false, true},
    {"split-ifs", false, false},
    {"split-ifs-box", false, false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// splitter_program.
void PrintTo(const splitter_program& program, std::ostream* out) { *out << program.name; }

// Returns the whole expected output, whose length is also the expected exit status. For split-hex
// that is 9 + 1 + 40 = 50, and a wide_usage program has one more blank.
std::string usage_text(const splitter_program& program, const std::string& argv0) {
  return argv0 + (program.wide_usage ? "  " : " ") + "<input.png> <output1.png> <output2.png>\n";
}

std::string reading(const std::string& path) { return "Error reading " + path + "\n"; }
std::string writing(const std::string& path) { return "Error writing " + path + "\n"; }

// A PNG holding only a header chunk, with valid CRCs.
std::string header_only_png(uint32_t width, uint32_t height) {
  // PNG stores integers most significant byte first: 1000001 becomes 00 0f 42 41.
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    // The CRC covers the type and the data but not the length field, and the length counts the
    // data alone.
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32(uint32_t(data.size())) + body + be32(crc);
  };
  // The explicit 5 keeps the zero bytes; without it the string would end after the second byte and
  // IHDR would fall short of its 13 bytes.
  std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

// GoogleTest builds a new fixture for each test and program, so every case starts in its own empty
// directory holding only in.png.
class SplitterCli : public ::testing::TestWithParam<splitter_program> {
 protected:
  void SetUp() override {
    input = dir / "in.png";
    // No pixel here is 0, so a 0 in an output can only mean that the pixel went to the other one.
    ASSERT_TRUE(write_png(input, distinct_pixels(7, 5)));
  }

  run_result run(const std::vector<std::string>& args, const run_options& options = {}) {
    run_result result = run_program(GetParam().name, args, options);
    // Non-fatal, so the caller's own checks on the result still run.
    EXPECT_EQ(result.err, "") << "nothing ever goes to standard error";
    return result;
  }

  // The run succeeded silently and its outputs split `source` between them.
  void expect_split(const run_result& result, const std::string& source, const std::string& out1,
                    const std::string& out2) {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    rgba_image in, a, b;
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(decode_png_file(source, in)) << source;
    ASSERT_TRUE(decode_png_file(out1, a));
    ASSERT_TRUE(decode_png_file(out2, b));
    EXPECT_TRUE(is_rgba8_png_file(out1));
    EXPECT_TRUE(is_rgba8_png_file(out2));
    // Compares decoded pixels, so compression and chunk layout do not matter.
    EXPECT_TRUE(complementary(in, a, b));
  }

  temp_dir dir;
  std::string input;
};

TEST_P(SplitterCli, WrongArgumentCountPrintsOnlyTheUsage) {
  // Every count from 0 to 5 except the accepted 3. "--help" gets no special treatment: it is just
  // one of five arguments.
  const std::vector<std::vector<std::string>> arg_lists = {
      {},
      {input},
      {input, dir / "a.png"},
      {input, dir / "a.png", dir / "b.png", dir / "c.png"},
      {"--help", dir / "a.png", dir / "b.png", dir / "c.png", dir / "d.png"},
  };
  for (const std::vector<std::string>& args : arg_lists) {
    SCOPED_TRACE(args.size());
    run_result result = run(args);
    std::string expected = usage_text(GetParam(), GetParam().name);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, int(expected.size()));
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) EXPECT_FALSE(file_exists(dir / name));
  }
}

TEST_P(SplitterCli, UnreadableInputIsReportedAndNoOutputIsCreated) {
  std::string valid = read_file(input);
  write_file(dir / "text.png", "not a PNG at all\n");
  write_file(dir / "empty.png", "");
  write_file(dir / "truncated.png", valid.substr(0, valid.size() / 2));
  // One pixel past libpng's default width limit of 1000000. The CRCs are valid, so a checksum is
  // not what gets it refused.
  write_file(dir / "too-wide.png", header_only_png(1000001, 1));
  mkdir((dir / "folder.png").c_str(), 0755);
  for (const char* name : {"missing.png", "text.png", "empty.png", "truncated.png", "too-wide.png", "folder.png"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    run_result result = run({path, dir / "a.png", dir / "b.png"});
    EXPECT_EQ(result.out, reading(path));
    EXPECT_EQ(result.status, int(path.size() + 15));
    EXPECT_FALSE(file_exists(dir / "a.png"));
    EXPECT_FALSE(file_exists(dir / "b.png"));
  }
}

TEST_P(SplitterCli, FailedWritesFollowTheWritePolicy) {
  const std::string missing = dir / "no-such-dir";
  struct write_case {
    bool first_fails, second_fails;
  };
  for (write_case c : {write_case{true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::to_string(c.first_fails) + std::to_string(c.second_fails));
    // An output left by the previous round would upset the existence checks below.
    std::filesystem::remove(dir / "a.png");
    std::filesystem::remove(dir / "b.png");
    const std::string out1 = (c.first_fails ? missing : dir.path()) + "/a.png";
    const std::string out2 = (c.second_fails ? missing : dir.path()) + "/b.png";
    run_result result = run({input, out1, out2});
    std::string expected;
    if (c.first_fails) expected += writing(out1);
    // With both paths bad, split-hex reports only the first, while split-noise reports both and
    // its status is the two messages' combined length.
    const bool second_tried = !c.first_fails || GetParam().always_both;
    if (c.second_fails && second_tried) expected += writing(out2);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, int(expected.size()));
    EXPECT_EQ(file_exists(out1), !c.first_fails);
    EXPECT_EQ(file_exists(out2), !c.second_fails && second_tried);
  }
}

TEST_P(SplitterCli, FullDeviceIsReportedAndKept) {
  const std::string full = dir / "full";
  // Device 1:7 is Linux's /dev/full, which opens normally but fails writes for lack of space. A
  // private node keeps the system's own out of reach if a program deletes its failed output.
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "mknod needs root";
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    std::vector<std::string> args{input, dir / "a.png", dir / "b.png"};
    // k = 0 makes the device output 1, k = 1 output 2; the other output stays writable, so just
    // one message is expected.
    args[1 + k] = full;
    run_result result = run(args);
    EXPECT_EQ(result.out, writing(full));
    EXPECT_EQ(result.status, int(full.size() + 15));
    struct stat info;
    // Cleaning up after a failed write must neither unlink the node nor put a regular file in its
    // place.
    ASSERT_EQ(lstat(full.c_str(), &info), 0) << "the device node was removed";
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

TEST_P(SplitterCli, SamePathTwiceHoldsOneHalf) {
  const std::string out = dir / "both.png";
  run_result result = run({input, out, out});
  EXPECT_EQ(result.status, 0);
  rgba_image in, half;
  ASSERT_TRUE(decode_png_file(input, in));
  ASSERT_TRUE(decode_png_file(out, half));
  // Fatal, because the loop below reads both images by the same index. Either half is accepted,
  // since only the pixel values are checked.
  ASSERT_EQ(half.pixels.size(), in.pixels.size());
  for (size_t i = 0; i < in.pixels.size(); ++i)
    EXPECT_TRUE(half.pixels[i] == 0 || half.pixels[i] == in.pixels[i]) << i;
}

TEST_P(SplitterCli, OutputOverTheInputReplacesIt) {
  const std::string original = dir / "original.png";
  // The run overwrites its input, so the comparison needs a copy taken beforehand.
  std::filesystem::copy_file(input, original);
  run_result result = run({input, input, dir / "b.png"});
  expect_split(result, original, input, dir / "b.png");
}

TEST_P(SplitterCli, FaultsEndWithTheFixedMessage) {
  run_options as_nobody, closed_stdout;
  as_nobody.drop_root = true;
  // Also opens up dir itself, without which nobody could reach the input or the output folders.
  const std::string nobody_blocked = stage_for_nobody(GetParam().name, dir, as_nobody);
  chmod(input.c_str(), 0644);  // readable by nobody whatever the umask
  const std::string valid = read_file(input);
  const std::string read_only = dir / "read-only", folder = dir / "folder", writable = dir / "writable";
  // Root ignores permission bits, so this folder only blocks a run made as another user.
  mkdir(read_only.c_str(), 0555);
  mkdir(folder.c_str(), 0755);
  mkdir(writable.c_str(), 0777);
  // The umask may have trimmed mkdir's mode. Output 2 must be writable by nobody, or the
  // always_both programs would print a second message.
  chmod(writable.c_str(), 0777);
  // The bytes are fed once, so only one row may read this path.
  fifo_writer fifo(dir / "fifo.png", valid.substr(0, valid.size() / 3));
  struct fault {
    const char* label;
    std::vector<std::string> args;
    run_options options;
    std::string expected_out;  // what reaches standard output
    int expected_status;
  };
  const std::string in_ro = read_only + "/a.png";
  closed_stdout.close_stdout = true;
  // The last row still expects the message's length as its status, although none of the message
  // can be printed.
  const fault faults[] = {
      {"read-only output directory", {input, in_ro, writable + "/b.png"}, as_nobody, writing(in_ro),
       int(in_ro.size() + 15)},
      {"output is a directory", {input, folder, dir / "b.png"}, {}, writing(folder),
       int(folder.size() + 15)},
      {"input is a FIFO of a truncated PNG", {dir / "fifo.png", dir / "a.png", dir / "b.png"}, {},
       reading(dir / "fifo.png"), int((dir / "fifo.png").size() + 15)},
      {"standard output closed, failed read", {dir / "missing.png", dir / "a.png", dir / "b.png"},
       closed_stdout, "", int((dir / "missing.png").size() + 15)},
  };
  const char* skipped = nullptr;  // the row run as nobody, when nobody cannot run the program
  for (const fault& f : faults) {
    SCOPED_TRACE(f.label);
    // Passes over this row alone. The skip is reported at the end because GTEST_SKIP returns from
    // the test and would drop the remaining rows.
    if (f.options.drop_root && !nobody_blocked.empty()) {
      skipped = f.label;
      continue;
    }
    run_result result = run(f.args, f.options);
    EXPECT_EQ(result.out, f.expected_out);
    EXPECT_EQ(result.status, f.expected_status);
    EXPECT_FALSE(file_exists(in_ro));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A prefix test: only rows that report a failed read are checked for a missing a.png.
    if (f.expected_out.rfind("Error reading", 0) == 0) {
      EXPECT_FALSE(file_exists(dir / "a.png"));
    }
  }
  // With standard output closed a successful run still writes both outputs.
  expect_split(run({input, dir / "a.png", dir / "b.png"}, closed_stdout), input, dir / "a.png",
               dir / "b.png");
  if (skipped)
    GTEST_SKIP() << "ran every row but \"" << skipped << "\", run as the user nobody: " << nobody_blocked;
}

TEST_P(SplitterCli, OnePixelImage) {
  // Replaces the fixture's image. One output must hold the single pixel and the other be entirely
  // 0.
  ASSERT_TRUE(write_png(input, distinct_pixels(1, 1)));
  expect_split(run({input, dir / "a.png", dir / "b.png"}), input, dir / "a.png", dir / "b.png");
}

TEST_P(SplitterCli, ExitStatusSaturatesAt255) {
  // "Error reading " + path + "\n" is the path's length + 15 characters.
  for (size_t length : {239u, 240u, 241u, 250u}) {
    SCOPED_TRACE(length);
    // Pads the file name so that the directory, the slash and the name add up to length; no such
    // file exists, so the read fails.
    const std::string path = dir / std::string(length - dir.path().size() - 1, 'p');
    ASSERT_EQ(path.size(), length);
    run_result result = run({path, dir / "a.png", dir / "b.png"});
    EXPECT_EQ(result.out, reading(path));
    // Length 240 gives exactly 255. Length 241 would give 256, which wraps to 0 in an 8-bit exit
    // status and looks like success.
    EXPECT_EQ(result.status, length + 15 > 255 ? 255 : int(length + 15));
  }
  run_options long_name;
  // The usage text is then at least 341 characters long, which would wrap to 85 without the cap.
  long_name.argv0 = std::string(300, 'n');
  EXPECT_EQ(run({}, long_name).status, 255);
}

TEST_P(SplitterCli, EveryPngSuiteFileSplitsOrFailsCleanly) {
  for (const auto& entry : std::filesystem::directory_iterator(data_path("pngsuite"))) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(name);
    run_result result = run({path, dir / "a.png", dir / "b.png"});
    // PngSuite names its deliberately corrupt files with a leading x; all the others must decode
    // and split.
    if (name[0] == 'x') {
      EXPECT_EQ(result.out, reading(path));
      EXPECT_EQ(result.status, int(path.size() + 15));
    } else {
      expect_split(result, path, dir / "a.png", dir / "b.png");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SplitterCli, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<splitter_program>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so split-ifs-box becomes split_ifs_box.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
