// The composers' command-line behaviour, run as child processes: the frame
// checked against every stream composer of one table, then each program's
// own cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include "cli_harness.h"
#include "compositing.h"
#include "split_checks.h"

namespace {

const char terminal_refusal[] = "Output should be redirected to a PNG file.\n";

// The texts are compared whole, so they carry their own line break, and usage_tail starts with the
// space that follows the invocation name.
struct stream_composer {
  const char* name;
  const char* usage_tail;     // the usage line after the invocation name
  const char* write_failure;  // message when the output cannot be written
};

// The write failures differ by a full stop: overlay-mix prints none, the join programs do.
// Unifying the strings would break the comparison.
const stream_composer stream_composers[] = {
    {"overlay-mix", " <underlay.png> <overlay.png> [...] > output.png\n", "Error writing output\n"},
    {"join-row", " <input.png> [...] > output.png\n", "Error writing output.\n"},
    {"join-column", " <input.png> [...] > output.png\n", "Error writing output.\n"},
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter by name;
// without it the struct would be printed as raw bytes.
void PrintTo(const stream_composer& program, std::ostream* out) { *out << program.name; }

std::string reading(const std::string& path) { return path + ": error reading from file.\n"; }

// Big-endian words and CRC-checked chunks, for PNGs written by hand.
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string chunk(const std::string& type, const std::string& data) {
  // The checksum covers type and data, while the length field counts the data alone: an IEND chunk
  // has length 0 and still takes 12 bytes.
  const std::string body = type + data;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  return be32(uint32_t(data.size())) + body + be32(crc);
}

// A transparent black RGBA PNG, compressed row by row so that images far
// larger than the test's memory stay cheap to make.
std::string blank_png(uint32_t width, uint32_t height) {
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  // One filter byte of 0 (no filter) precedes the pixels, so a row 8192 wide is 32769 bytes. The
  // same zeroed buffer serves for the whole image.
  const std::vector<Bytef> row(size_t(width) * 4 + 1, 0);
  std::string data;
  std::vector<Bytef> out(1 << 16);
  // Runs height + 1 times: the extra pass supplies no input and only finishes the stream.
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : uInt(row.size());
    // A completely filled buffer may mean that more output is pending, so deflate is called again
    // until it leaves room.
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      data.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // The five bytes are depth 8, colour type 6, then compression, filter and interlace methods 0.
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", data) + chunk("IEND", "");
}

// Decodes a program's standard output, which must be an 8-bit RGBA PNG.
rgba_image decoded_output(const run_result& result) {
  // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
  // decode the caller still gets an image to compare, so one bad output may report several
  // failures.
  rgba_image image;
  EXPECT_TRUE(is_rgba8_png_bytes(result.out));
  EXPECT_TRUE(decode_png_bytes(result.out, image)) << "standard output is not a PNG";
  return image;
}

bool make_full_device(const std::string& path) {
  // On Linux, character device 1:7 is the one behind /dev/full, where writes fail with ENOSPC.
  // Creating the node takes privileges, so callers must handle false.
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

class StreamComposerCli : public ::testing::TestWithParam<stream_composer> {
 protected:
  // Runs before each test on a fresh directory; the ASSERT keeps the test body from running
  // without its input file.
  void SetUp() override {
    input = dir / "in.png";
    ASSERT_TRUE(write_png(input, distinct_pixels(7, 5)));
  }

  run_result run(const std::vector<std::string>& args, const run_options& options = {}) {
    return run_program(GetParam().name, args, options);
  }

  temp_dir dir;
  std::string input;
};

// The exit status is expected to equal the length of the usage line. For join-row that is 11
// characters of name plus 32 of tail, 43; for overlay-mix it is 11 + 49 = 60.
TEST_P(StreamComposerCli, UsageWithoutArgumentsCountsItsCharacters) {
  struct usage_case {
    const char* where;
    run_options options;
  };
  run_options tty, file;
  tty.stdout_tty = true;
  file.stdout_path = dir / "usage.txt";
  for (const usage_case& c : {usage_case{"pipe", {}}, usage_case{"terminal", tty}, usage_case{"file", file}}) {
    SCOPED_TRACE(c.where);
    run_options options = c.options;
    // A name that belongs to none of the programs shows that the usage line repeats argv[0]
    // instead of a built-in name.
    options.argv0 = "composer-11";
    const run_result result = run({}, options);
    const std::string expected = "composer-11" + std::string(GetParam().usage_tail);
    // With a redirected output nothing comes back through the pipe, so the text is taken from the
    // file.
    EXPECT_EQ(options.stdout_path.empty() ? result.out : read_file(options.stdout_path), expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, int(expected.size()));
  }
  run_options long_name;
  // 300 characters plus join-row's tail make 332, which would be 76 if merely cut to 8 bits; the
  // expected 255 means the count is capped before the program exits.
  long_name.argv0 = std::string(300, 'n');
  const run_result result = run({}, long_name);
  EXPECT_EQ(result.out, long_name.argv0 + GetParam().usage_tail);
  EXPECT_EQ(result.status, 255) << "exit statuses carry 8 bits";
}

TEST_P(StreamComposerCli, TerminalIsRefusedBeforeAnyInputIsOpened) {
  run_options tty;
  tty.stdout_tty = true;
  tty.stdin_data = "not read";
  // The missing file would add a reading error if inputs were opened first, so the refusal
  // standing alone in the error text shows the order of the two checks. The "-" case does the same
  // for standard input.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{input}, {dir / "missing.png"}, {"-", input}}) {
    SCOPED_TRACE(args[0]);
    const run_result result = run(args, tty);
    EXPECT_EQ(result.err, terminal_refusal);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }
}

TEST_P(StreamComposerCli, SuccessWritesOnlyThePng) {
  // A single input has nothing to be mixed or joined with, so every program in the table must
  // return its pixels unchanged, whether they come from a path or from standard input.
  for (const std::string& arg : {input, std::string("-")}) {
    SCOPED_TRACE(arg);
    run_options options;
    options.stdin_data = read_file(input);
    const run_result result = run({arg}, options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(decoded_output(result), distinct_pixels(7, 5));
  }
}

TEST_P(StreamComposerCli, LoadFailureIsTheCachesOnlyMessage) {
  // The exact comparison also rules out a second message from the program after the one that names
  // the file.
  const std::string missing = dir / "missing.png";
  const run_result result = run({missing});
  EXPECT_EQ(result.err, reading(missing));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST_P(StreamComposerCli, DamagedInputsEndWithTheCachesMessage) {
  const std::string valid = read_file(input);
  // The file ends with 12 bytes of IEND, preceded by the 4-byte checksum of the last IDAT chunk;
  // taking off 20 therefore also removes 4 bytes of compressed data.
  const std::string cut = valid.substr(0, valid.size() - 20);  // into the image data
  const std::string folder = dir / "folder", fifo = dir / "fifo.png";
  mkdir(folder.c_str(), 0755);
  // The writer thread sends the bytes a single time, so just one row of the table may name the
  // FIFO.
  fifo_writer writer(fifo, cut);
  run_options cut_stdin;
  cut_stdin.stdin_data = cut;
  struct damaged {
    const char* what;
    std::string arg;
    run_options options;
    std::string message;
  };
  // Two kinds of failure are told apart: a source that never yields a PNG header gives "error
  // reading", one that breaks off inside the image data gives "error loading". Empty standard
  // input has a wording of its own.
  for (const damaged& c : {damaged{"a directory", folder, {}, reading(folder)},
                           damaged{"a FIFO of a truncated PNG", fifo, {}, fifo + ": error loading file.\n"},
                           damaged{"a truncated PNG on standard input", "-", cut_stdin, "-: error loading file.\n"},
                           damaged{"nothing on standard input", "-", {}, "-: error reading from stdin.\n"}}) {
    SCOPED_TRACE(c.what);
    // The valid input comes first, so the failure strikes after a successful load, and standard
    // output must still be empty.
    const run_result result = run({input, c.arg}, c.options);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }
}

TEST_P(StreamComposerCli, InputBeyondTheMemoryLimitIsOutOfMemory) {
  const std::string big = dir / "big.png";
  // Decoded, the image needs 8192 x 8192 x 4 bytes, 256 MiB, twice the limit set below. Its
  // compressed form is small, so it is the pixels that do not fit.
  write_file(big, blank_png(8192, 8192));
  run_options limited;
  limited.memory_limit_mb = 128;
  const run_result result = run({big}, limited);
  EXPECT_EQ(result.err, "Out of memory.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

TEST_P(StreamComposerCli, FailedWriteIsReported) {
  const std::string full = dir / "full";
  const std::string large = dir / "large.png";
  // 300 x 200 pixels are 240000 bytes before compression, meant to make the output outgrow the
  // stream's buffer so that a write fails before the final flush.
  ASSERT_TRUE(write_png(large, distinct_pixels(300, 200)));
  struct write_case {
    const char* what;
    std::string image;
    bool closed;
  };
  const bool have_device = make_full_device(full);
  for (const write_case& c : {write_case{"small image, full device: only the flush fails", input, false},
                              write_case{"large image, full device", large, false},
                              write_case{"standard output closed", input, true}}) {
    // Without the device the row for a closed output still runs, since it needs no privileges.
    if (!c.closed && !have_device) continue;
    SCOPED_TRACE(c.what);
    run_options options;
    options.close_stdout = c.closed;
    if (!c.closed) options.stdout_path = full;
    const run_result result = run({c.image}, options);
    EXPECT_EQ(result.err, GetParam().write_failure);
    EXPECT_EQ(result.status, 1);
  }
  // GTEST_SKIP returns from the test, so it stands after the loop; placed earlier it would also
  // drop the closed-output case.
  if (!have_device) GTEST_SKIP() << "making a full device needs root";
}

template <typename program>
std::string test_name(const ::testing::TestParamInfo<program>& info) {
  // GoogleTest does not take hyphens in test names, so "join-row" becomes "join_row". As a
  // template it serves both program tables, whose entries each have a name member.
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, StreamComposerCli, ::testing::ValuesIn(stream_composers),
                         test_name<stream_composer>);

// overlay-mix on its own.
class OverlayMixCli : public ::testing::Test {
 protected:
  run_result run(const std::vector<std::string>& args, const run_options& options = {}) {
    return run_program("overlay-mix", args, options);
  }

  std::string image_file(const std::string& name, const rgba_image& image) {
    const std::string path = dir / name;
    EXPECT_TRUE(write_png(path, image));
    return path;
  }

  // The program succeeded silently with `expected` on standard output.
  static void expect_output(const run_result& result, const rgba_image& expected) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(decoded_output(result), expected);
  }

  temp_dir dir;
};

// The pixel word holds alpha in its top byte and, on a little-endian machine, red in the lowest:
// 0x80ffffff is white at alpha 128.
rgba_image filled(uint32_t width, uint32_t height, uint32_t pixel) {
  return {width, height, std::vector<uint32_t>(size_t(width) * height, pixel)};
}

// A w x h image whose alpha runs through every value, colours all differing.
rgba_image every_alpha(uint32_t width, uint32_t height) {
  rgba_image image = distinct_pixels(width, height);
  // 7 shares no factor with 256, so any 256 consecutive pixels take each alpha value once; pixel
  // 37 gets 259 % 256 = 3. The colour bits below stay as they were.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (image.pixels[i] & 0x00ffffffu) | uint32_t(i * 7 % 256) << 24;
  return image;
}

// `overlay` composited over `under` in process.
rgba_image composited(rgba_image under, const rgba_image& overlay) {
  // The first buffer is changed in place. Since under is passed by value, the caller's image
  // survives, and calls can be nested to apply several overlays in order.
  composite_overlay(reinterpret_cast<uint8_t*>(under.pixels.data()),
                    reinterpret_cast<const uint8_t*>(overlay.pixels.data()), under.pixels.size());
  return under;
}

TEST_F(OverlayMixCli, HalfWhiteOverBlackMixesInLinearLight) {
  const std::string black = image_file("black.png", filled(3, 2, 0xff000000u));
  const std::string white = image_file("white.png", filled(3, 2, 0x80ffffffu));
  // Mixing the stored values directly would give about 0x80. The expected 0xb4 is 180, and (180 /
  // 255) squared is 0.498, close to the 128 / 255 share of white: the light is averaged, not the
  // stored numbers.
  expect_output(run({black, white}), filled(3, 2, 0xffb4b4b4u));
}

TEST_F(OverlayMixCli, RepeatedArgumentsAreDecodedOnceAndCompositedEachTime) {
  const rgba_image under = every_alpha(16, 16);
  rgba_image overlay = every_alpha(16, 16);
  // Reversing pairs each pixel with a different alpha: pixel 0 puts alpha 249 over alpha 0.
  // Compositing the same overlay twice then gives a result distinct from doing it once.
  std::reverse(overlay.pixels.begin(), overlay.pixels.end());
  const std::string u = image_file("under.png", under), o = image_file("over.png", overlay);
  run_options from_stdin;
  from_stdin.stdin_data = read_file(u);
  expect_output(run({u, o, o}), composited(composited(under, overlay), overlay));
  expect_output(run({u, u}), composited(under, under));
  // Standard input can be consumed only once, so a second "-" works only if the first decoded
  // image is kept and reused.
  expect_output(run({"-", "-"}, from_stdin), composited(under, under));
  expect_output(run({u, "-", o}, from_stdin), composited(composited(under, under), overlay));
}

TEST_F(OverlayMixCli, SizeMismatchNamesTheOverlayAndBothSizes) {
  const std::string under = image_file("under.png", filled(64, 48, 0xff000000u));
  struct mismatch_case {
    uint32_t width, height;
  };
  // The first size is wrong in both directions, the second lacks a single row and the third has
  // one column too many, so each dimension is checked by itself and for both signs.
  for (mismatch_case c : {mismatch_case{32, 24}, {64, 47}, {65, 48}}) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    const std::string overlay = image_file(name, filled(c.width, c.height, 0x80ffffffu));
    const run_result result = run({under, overlay});
    EXPECT_EQ(result.err, overlay + ": overlay dimension mismatched, expect (64,48), got (" +
                              std::to_string(c.width) + "," + std::to_string(c.height) + ")\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(OverlayMixCli, FailureAtTheLastOverlayWritesNothing) {
  const std::string under = image_file("under.png", filled(4, 4, 0xff000000u));
  const std::string overlay = image_file("over.png", filled(4, 4, 0x80ffffffu));
  const std::string small = image_file("small.png", filled(2, 2, 0x80ffffffu));
  const std::string missing = dir / "missing.png";
  struct failure_case {
    std::string last, message;
  };
  // Two good overlays come before the bad one, so there is already a composited image in memory
  // when the run fails; none of it may reach standard output.
  for (const failure_case& c :
       {failure_case{missing, reading(missing)},
        failure_case{small, small + ": overlay dimension mismatched, expect (4,4), got (2,2)\n"}}) {
    const run_result result = run({under, overlay, overlay, c.last});
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }
}

// The two outputs of a splitter, the first as underlay and the second as
// overlay, give back the splitter's input.
TEST_F(OverlayMixCli, RoundTripOfASplit) {
  // 40 x 30 gives 1200 pixels, enough for each alpha value to occur at least four times.
  const rgba_image original = every_alpha(40, 30);
  const std::string in = image_file("in.png", original);
  const std::string a = dir / "a.png", b = dir / "b.png";
  ASSERT_EQ(run_program("split-scatter", {in, a, b}).status, 0);
  const run_result result = run({a, b});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  const rgba_image joined = decoded_output(result);
  rgba_image first, second;
  ASSERT_TRUE(decode_png_file(a, first));
  // The second half is decoded only to prove that it is a readable PNG; the comparisons below use
  // the first.
  ASSERT_TRUE(decode_png_file(b, second));
  ASSERT_EQ(joined.pixels.size(), original.pixels.size());
  for (size_t i = 0; i < original.pixels.size(); ++i) {
    const uint32_t want = original.pixels[i], got = joined.pixels[i];
    const uint32_t alpha = want >> 24;
    SCOPED_TRACE(i);
    // A pixel the first half kept whole, or an opaque one, must return exactly. A fully
    // transparent one that was not kept returns as 0, its colour lost. The rest keep their alpha
    // exactly, and a colour channel may come out one lower.
    if (first.pixels[i] == want || alpha == 255) {
      EXPECT_EQ(got, want);
    } else if (alpha == 0) {
      EXPECT_EQ(got, 0u);
    } else {
      EXPECT_EQ(got >> 24, alpha);
      for (int shift = 0; shift < 24; shift += 8) {
        // Signed arithmetic makes a channel that grew show up as a negative loss and fail: for
        // 200, both 200 and 199 pass, 201 gives -1 and does not.
        const int lost = int(want >> shift & 255) - int(got >> shift & 255);
        EXPECT_TRUE(lost == 0 || lost == 1) << "channel at bit " << shift;
      }
    }
  }
}

TEST_F(OverlayMixCli, PngSuiteUnderlaysComeOutAsTheirRgbaPixels) {
  for (const auto& entry : std::filesystem::directory_iterator(data_path("pngsuite"))) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(name);
    const run_result result = run({path});
    // Files whose names start with x are expected to be refused. Either message will do, since the
    // damage may show in the header or only later in the image data.
    if (name[0] == 'x') {
      EXPECT_TRUE(result.err == reading(path) || result.err == path + ": error loading file.\n") << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.status, 1);
      continue;
    }
    rgba_image source;
    // The reference comes from decoding the same file in this process; with no overlay given, the
    // program should add nothing of its own.
    ASSERT_TRUE(decode_png_file(path, source));
    expect_output(result, source);
  }
}

// join-row and join-column, as one table.
struct join_program {
  const char* name;
  bool by_rows;  // join-column: inputs stacked top to bottom
};

const join_program join_programs[] = {{"join-row", false}, {"join-column", true}};

void PrintTo(const join_program& program, std::ostream* out) { *out << program.name; }

// `image` copied into `canvas` with its top left corner at (x0, y0).
void paste(rgba_image& canvas, const rgba_image& image, uint32_t x0, uint32_t y0) {
  // There are no bounds checks: the canvas must already be large enough for the image at this
  // offset.
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      canvas.pixels[size_t(y0 + y) * canvas.width + x0 + x] = image.pixels[size_t(y) * image.width + x];
}

class JoinCli : public ::testing::TestWithParam<join_program> {
 protected:
  run_result run(const std::vector<std::string>& args, const run_options& options = {}) {
    return run_program(GetParam().name, args, options);
  }

  std::string image_file(const std::string& name, const rgba_image& image) {
    const std::string path = dir / name;
    EXPECT_TRUE(write_png(path, image));
    return path;
  }

  // The inputs joined as the program joins them, from transparent black.
  rgba_image joined(const std::vector<rgba_image>& inputs) const {
    const bool by_rows = GetParam().by_rows;
    rgba_image canvas;
    // The first pass adds up the sizes along the joining direction and takes the largest across
    // it. For join-row, 10 x 5 and 20 x 8 give a canvas of 30 x 8.
    for (const rgba_image& image : inputs) {
      uint32_t& length = by_rows ? canvas.height : canvas.width;
      uint32_t& breadth = by_rows ? canvas.width : canvas.height;
      length += by_rows ? image.height : image.width;
      breadth = std::max(breadth, by_rows ? image.width : image.height);
    }
    // Zero is transparent black, which remains wherever an input is narrower or lower than the
    // canvas.
    canvas.pixels.assign(size_t(canvas.width) * canvas.height, 0);
    uint32_t offset = 0;
    // The second pass places each input where the previous one ended, at 0 and then 10 in the same
    // example, always aligned to the top or left edge.
    for (const rgba_image& image : inputs) {
      paste(canvas, image, by_rows ? 0 : offset, by_rows ? offset : 0);
      offset += by_rows ? image.height : image.width;
    }
    return canvas;
  }

  // An image `length` long along the joining direction and 1 across it.
  rgba_image strip(uint32_t length) const {
    return GetParam().by_rows ? distinct_pixels(1, length) : distinct_pixels(length, 1);
  }

  static void expect_output(const run_result& result, const rgba_image& expected) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(decoded_output(result), expected);
  }

  static void expect_failure(const run_result& result, const std::string& message) {
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }

  temp_dir dir;
};

TEST_P(JoinCli, ImagesOfDifferentSizesLeaveTransparentStrips) {
  const rgba_image a = distinct_pixels(10, 5, 1), b = distinct_pixels(20, 8, 2);
  const run_result result = run({image_file("a.png", a), image_file("b.png", b)});
  // Written out by hand for both directions: 20 x 13 is 260 pixels, 30 x 8 is 240.
  rgba_image expected = GetParam().by_rows ? rgba_image{20, 13, std::vector<uint32_t>(260, 0)}
                                           : rgba_image{30, 8, std::vector<uint32_t>(240, 0)};
  paste(expected, a, 0, 0);
  paste(expected, b, GetParam().by_rows ? 0 : 10, GetParam().by_rows ? 5 : 0);
  expect_output(result, expected);
  // Checks the joined helper itself against the hand-made canvas, because the other tests take
  // their expected images from it.
  EXPECT_EQ(joined({a, b}), expected);
}

TEST_P(JoinCli, RepeatedArgumentsArePlacedEachTime) {
  const rgba_image a = distinct_pixels(10, 5, 1), b = distinct_pixels(3, 7, 2);
  const std::string a_path = image_file("a.png", a), b_path = image_file("b.png", b);
  run_options from_stdin;
  from_stdin.stdin_data = read_file(b_path);
  expect_output(run({a_path, a_path}), joined({a, a}));
  // Standard input is named twice but can be read once, so the second placement must come from the
  // image already decoded.
  expect_output(run({"-", a_path, "-"}, from_stdin), joined({b, a, b}));
  // The middle argument spells the same file differently; it must be placed like the others.
  expect_output(run({a_path, dir.path() + "/./a.png", a_path}), joined({a, a, a}));
}

TEST_P(JoinCli, OutputLengthIsLimitedTo32767) {
  // 16384 + 16383 is 32767, the greatest length accepted, and two halves make 32768, one too many.
  // Strips one pixel across keep such long images cheap.
  const std::string half = image_file("half.png", strip(16384));
  const std::string rest = image_file("rest.png", strip(16383));
  const std::string missing = dir / "missing.png";
  expect_output(run({half, rest}), joined({strip(16384), strip(16383)}));
  // The limit is tested after each input: the missing file is never opened.
  expect_failure(run({half, half, missing}), "Output size too large\n");
  // The first two inputs reach the limit exactly and pass; the third goes beyond it, so the
  // running total is what counts.
  expect_failure(run({rest, half, rest}), "Output size too large\n");
}

TEST_P(JoinCli, LoadFailureAfterEarlierLoadsPrintsOnlyTheCachesMessage) {
  const std::string a = image_file("a.png", distinct_pixels(4, 4));
  const std::string text = dir / "text.png";
  // The file exists and opens but is no PNG, which gets the same message as a missing one.
  write_file(text, "not a PNG\n");
  expect_failure(run({a, a, text, a}), reading(text));
}

TEST_P(JoinCli, OutputBeyondTheMemoryLimitIsOutOfMemory) {
  // Two small inputs whose joined output needs 8193 x 8192 x 4 bytes.
  const std::string along = image_file("along.png", strip(8192));
  // The pair is swapped with the direction, so one input supplies the length and the other the
  // breadth. The joined length of 8193 stays below 32767, so the 256 MiB canvas fails for lack of
  // memory and not for its size.
  const std::string across = image_file("across.png", GetParam().by_rows ? distinct_pixels(8192, 1)
                                                                         : distinct_pixels(1, 8192));
  run_options limited;
  limited.memory_limit_mb = 128;
  expect_failure(run({along, across}, limited), "Out of memory.\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, JoinCli, ::testing::ValuesIn(join_programs), test_name<join_program>);

// solid-fill, as one table.
enum class output_to { pipe, terminal, file, full_device, closed };

// Rows are filled in by position, so the order of the members matters. Standard output is judged
// in this order: the usage line if usage is set, the decoded canvas if width is above 0, otherwise
// nothing at all.
struct fill_case {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* err;
  bool usage;                      // standard output holds the usage line, else
  uint32_t width, height, pixel;   // the canvas (when width > 0), else nothing
  output_to where;
  size_t memory_limit_mb;
};

constexpr uint32_t white = 0xffffffffu;
const char usage_line[] = "solid-fill <width> <height> [<r> <g> <b> [<a>]] > output.png\n";
const char write_failure[] = "Error writing output.\n";

// Colours read back as alpha, blue, green, red: 10, 20, 30 is 0x0a, 0x14, 0x1e, hence 0xff1e140a
// with the default alpha. In "blanks and sign" the values parse as 7, 2, 1, 2, 3, 4, hence
// 0x04030201. The last row needs 16384 x 16384 x 4 bytes, 1 GiB, which the encoder's limits allow
// but the 128 MB do not, so it ends in the memory message and not the write failure.
const fill_case fill_cases[] = {
    {"no value", {}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"one value", {"4"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"1 x 1 is opaque white", {"1", "1"}, 0, "", false, 1, 1, white, output_to::pipe, 0},
    {"colour without alpha", {"2", "3", "10", "20", "30"}, 0, "", false, 2, 3, 0xff1e140au, output_to::pipe, 0},
    {"transparent colour kept", {"2", "3", "10", "20", "30", "0"}, 0, "", false, 2, 3, 0x001e140au, output_to::pipe, 0},
    {"three values: third unread", {"4", "4", "200"}, 0, "", false, 4, 4, white, output_to::pipe, 0},
    {"four values: unread", {"4", "4", "999", "abc"}, 0, "", false, 4, 4, white, output_to::pipe, 0},
    {"seven values", {"4", "4", "1", "2", "3", "4", "5"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"width 0", {"0", "4"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"height negative", {"4", "-3"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"width not a number", {"abc", "4"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"width beyond 32 bits, negative", {"-99999999999", "4"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"red 256", {"4", "4", "256", "0", "0"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"alpha -1", {"4", "4", "0", "0", "0", "-1"}, 1, "", true, 0, 0, 0, output_to::pipe, 0},
    {"words parse as 0", {"4", "4", "red", "green", "blue"}, 0, "", false, 4, 4, 0xff000000u, output_to::pipe, 0},
    {"trailing text ignored", {"10px", "2"}, 0, "", false, 10, 2, white, output_to::pipe, 0},
    {"blanks and sign", {" \t+7", "\n2", " 1", "+2", "3x", "4.9"}, 0, "", false, 7, 2, 0x04030201u, output_to::pipe, 0},
    {"invalid, to a terminal", {"0", "4"}, 1, "", true, 0, 0, 0, output_to::terminal, 0},
    {"invalid, to a file", {"4", "4", "1", "2", "3", "4", "5"}, 1, "", true, 0, 0, 0, output_to::file, 0},
    {"valid, to a terminal", {"4", "4"}, 1, terminal_refusal, false, 0, 0, 0, output_to::terminal, 0},
    {"full device", {"4", "4"}, 1, write_failure, false, 0, 0, 0, output_to::full_device, 0},
    {"standard output closed", {"4", "4"}, 1, write_failure, false, 0, 0, 0, output_to::closed, 0},
    {"widest the encoder takes", {"1000000", "1"}, 0, "", false, 1000000, 1, white, output_to::pipe, 0},
    // Canvases the encoder refuses fail without being allocated, so a small
    // memory limit does not turn them into "Out of memory.".
    {"wider than the encoder takes", {"1000001", "1"}, 1, write_failure, false, 0, 0, 0, output_to::pipe, 64},
    {"higher than the encoder takes", {"1", "1000001"}, 1, write_failure, false, 0, 0, 0, output_to::pipe, 64},
    {"more bytes than the encoder takes", {"1000000", "1074"}, 1, write_failure, false, 0, 0, 0, output_to::pipe, 64},
    {"width beyond 32 bits", {"99999999999", "99999999999"}, 1, write_failure, false, 0, 0, 0, output_to::pipe, 64},
    {"more than the memory there is", {"16384", "16384"}, 1, "Out of memory.\n", false, 0, 0, 0, output_to::pipe, 128},
};

class SolidFillCli : public ::testing::TestWithParam<fill_case> {};

void PrintTo(const fill_case& c, std::ostream* out) { *out << c.what; }

TEST_P(SolidFillCli, Case) {
  const fill_case& c = GetParam();
  temp_dir dir;
  run_options options;
  options.memory_limit_mb = c.memory_limit_mb;
  options.stdout_tty = c.where == output_to::terminal;
  options.close_stdout = c.where == output_to::closed;
  if (c.where == output_to::file) options.stdout_path = dir / "out";
  if (c.where == output_to::full_device) {
    options.stdout_path = dir / "full";
    // Only the rows that need the device are skipped; the others run without privileges.
    if (!make_full_device(options.stdout_path)) GTEST_SKIP() << "making a full device needs root";
  }
  const run_result result = run_program("solid-fill", c.args, options);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.err);
  // Only the file case is read back from disk. For the full device and the closed output
  // result.out is already empty, which is what those rows expect.
  const std::string out = c.where == output_to::file ? read_file(options.stdout_path) : result.out;
  if (c.usage) {
    EXPECT_EQ(out, usage_line);
  } else if (c.width > 0) {
    // Decodes the captured output directly, so rows that expect a canvas have to use the pipe.
    EXPECT_EQ(decoded_output(result), filled(c.width, c.height, c.pixel));
  } else {
    EXPECT_EQ(out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SolidFillCli, ::testing::ValuesIn(fill_cases),
                         [](const ::testing::TestParamInfo<fill_case>& info) {
                           // The descriptions contain blanks and punctuation that test names may
                           // not have, so rows are named by position: inserting one renames those
                           // after it. PrintTo still shows the description.
                           return "row_" + std::to_string(info.index);
                         });

}  // namespace
