// The input cache, in process: keys, standard input, the size limits and
// every failure message, with standard input and the working directory
// pointed at files of the test's own.
#include "image_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cli_harness.h"
#include "split_checks.h"

namespace {

// Standard input reads `bytes` for the object's lifetime.
class stdin_from {
 public:
  // Only descriptor 0 is exchanged; the stdin stream object stays the same. Input it has buffered
  // and its end-of-file flag could otherwise carry over from the previous source, hence fflush
  // before the exchange and clearerr after it. The duplicate in saved_ keeps the original input
  // open for the destructor.
  stdin_from(const temp_dir& dir, const std::string& bytes) {
    const std::string path = dir / "stdin";
    write_file(path, bytes);
    std::fflush(stdin);
    saved_ = dup(0);
    const int fd = open(path.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    std::clearerr(stdin);
  }
  ~stdin_from() {
    std::fflush(stdin);
    // dup2 closes the test's file on descriptor 0 as it puts the original back, so only the
    // duplicate is left to close.
    dup2(saved_, 0);
    close(saved_);
    std::clearerr(stdin);
  }

 private:
  int saved_;
};

// Runs in `dir` for the object's lifetime.
class working_directory {
 public:
  // The old directory is opened in the initializer, before chdir runs; opened afterwards, "."
  // would be the new one. Returning through a descriptor needs no path.
  explicit working_directory(const temp_dir& dir) : saved_(open(".", O_RDONLY)) {
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
  }
  ~working_directory() {
    EXPECT_EQ(fchdir(saved_), 0);
    close(saved_);
  }

 private:
  int saved_;
};

class ImageCache : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the records go while the key
  // strings they borrow still exist.
  ~ImageCache() override { free_image_list(&list); }

  // Looks `path` up and returns what the cache printed. The cache borrows its
  // keys, so the test keeps every string it passes.
  std::string load(const std::string& path, loaded_image*& result) {
    keys.push_back(path);
    testing::internal::CaptureStderr();
    result = find_or_load_image(keys.back().c_str(), &list);
    return testing::internal::GetCapturedStderr();
  }

  size_t records() const {
    size_t count = 0;
    for (const loaded_image* r = list; r; r = r->next_image) ++count;
    return count;
  }

  static std::vector<uint32_t> pixels_of(const loaded_image* record) {
    // Takes four bytes per pixel with no padding between rows, which fits the RGBA format the
    // cache loads.
    std::vector<uint32_t> words(size_t(record->img.width) * record->img.height);
    std::memcpy(words.data(), record->pixels, words.size() * 4);
    return words;
  }

  temp_dir dir;
  // A deque leaves its elements in place on push_back. A vector could move the strings as it
  // grows, and the pointers held by earlier records would dangle.
  std::deque<std::string> keys;
  loaded_image* list = nullptr;
};

TEST_F(ImageCache, StdinNamedTwiceIsReadOnce) {
  const rgba_image image = distinct_pixels(3, 2);
  ASSERT_TRUE(write_png(dir / "a.png", image));
  stdin_from input(dir, read_file(dir / "a.png"));
  loaded_image *first, *second;
  EXPECT_EQ(load("-", first), "");
  // load passes a fresh copy of the string, so finding the record again takes a comparison of the
  // text and not of the pointer.
  EXPECT_EQ(load("-", second), "") << "a second read would find standard input at its end";
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(records(), 1u);
  EXPECT_EQ(pixels_of(first), image.pixels);
  EXPECT_EQ(first->img.format, uint32_t(PNG_FORMAT_RGBA));
}

TEST_F(ImageCache, EveryOtherStringIsAFileAndEachStringItsOwnRecord) {
  const rgba_image image = distinct_pixels(2, 2);
  working_directory here(dir);
  // With standard input empty, a name such as "--" or "-x" wrongly taken for "-" would fail to
  // load instead of going unnoticed.
  stdin_from nothing(dir, "");
  for (const char* name : {"--", "-x", "a.png"}) ASSERT_TRUE(write_png(dir / name, image));
  std::vector<const loaded_image*> seen;
  for (const char* path : {"--", "-x", "a.png", "./a.png", "a.png"}) {
    SCOPED_TRACE(path);
    loaded_image* record;
    EXPECT_EQ(load(path, record), "");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->source_path, path);
    EXPECT_EQ(pixels_of(record), image.pixels);
    seen.push_back(record);
  }
  EXPECT_EQ(records(), 4u);
  EXPECT_NE(seen[2], seen[3]) << "a.png and ./a.png are two records";
  EXPECT_EQ(seen[4], seen[2]);
}

struct failure_case {
  const char* what;
  std::string path;           // relative to the test directory, except "" and "-"
  std::string file_or_stdin;  // bytes of the file, or of standard input for "-"
  std::string message;        // with @ for the path as given
};

TEST_F(ImageCache, FailuresPrintOneMessageAndLeaveTheListAsItWas) {
  const rgba_image first_image = distinct_pixels(4, 3);
  ASSERT_TRUE(write_png(dir / "first.png", first_image));
  loaded_image* first;
  ASSERT_EQ(load(dir / "first.png", first), "");

  ASSERT_TRUE(write_png(dir / "wide.png", rgba_image{32768, 10, std::vector<uint32_t>(327680, 0)}));
  ASSERT_TRUE(write_png(dir / "tall.png", rgba_image{10, 32768, std::vector<uint32_t>(327680, 0)}));
  const std::string valid = read_file(dir / "first.png");
  // The last 20 bytes are the 12-byte IEND chunk and the end of the chunk before it. The header is
  // intact, so the failure comes with the pixels and the message says "loading", not "reading".
  const std::string truncated = valid.substr(0, valid.size() - 20);
  const failure_case cases[] = {
      {"missing file", "missing.png", "", "@: error reading from file.\n"},
      {"empty string", "", "", ": error reading from file.\n"},
      {"not a PNG", "text.png", "plain text\n", "@: error reading from file.\n"},
      {"truncated file", "truncated.png", truncated, "@: error loading file.\n"},
      {"nothing on stdin", "-", "", "-: error reading from stdin.\n"},
      {"truncated stdin", "-", truncated, "-: error loading file.\n"},
      {"too wide", "wide.png", "", "@: unacceptable image size (32768,10)\n"},
      {"too tall", "tall.png", "", "@: unacceptable image size (10,32768)\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool named = c.path != "" && c.path != "-";
    const std::string path = named ? dir / c.path : c.path;
    // Files are written only for cases that carry bytes: missing.png has to stay absent, and
    // wide.png and tall.png are already there.
    if (named && !c.file_or_stdin.empty()) write_file(path, c.file_or_stdin);
    stdin_from input(dir, c.path == "-" ? c.file_or_stdin : "");
    std::string expected = c.message;
    // Only a leading @ is replaced; the empty path has nothing to print, so its message starts at
    // the colon.
    if (expected[0] == '@') expected.replace(0, 1, path);
    loaded_image* record;
    EXPECT_EQ(load(path, record), expected);
    EXPECT_EQ(record, nullptr);
    // The first record is the whole list before each case, so the same head with no successor
    // shows that nothing was added, in front or behind.
    ASSERT_EQ(list, first);
    EXPECT_EQ(first->next_image, nullptr);
    EXPECT_EQ(pixels_of(first), first_image.pixels);
  }
}

TEST_F(ImageCache, SidesUpTo32767AreAccepted) {
  for (rgba_image image : {rgba_image{32767, 1, std::vector<uint32_t>(32767, 0x80402010u)},
                           rgba_image{1, 32767, std::vector<uint32_t>(32767, 0x01020304u)}}) {
    // The widths 32767 and 1 give the two images different file names, and with them different
    // cache keys.
    const std::string path = dir / (std::to_string(image.width) + ".png");
    ASSERT_TRUE(write_png(path, image));
    loaded_image* record;
    EXPECT_EQ(load(path, record), "");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(pixels_of(record), image.pixels);
  }
}

TEST_F(ImageCache, FreeingEmptiesTheList) {
  ASSERT_TRUE(write_png(dir / "a.png", distinct_pixels(1, 1)));
  ASSERT_TRUE(write_png(dir / "b.png", distinct_pixels(1, 1)));
  loaded_image* record;
  load(dir / "a.png", record);
  load(dir / "b.png", record);
  ASSERT_EQ(records(), 2u);
  free_image_list(&list);
  EXPECT_EQ(list, nullptr);
  // A second call meets an empty list and has to leave it so; the fixture's destructor then makes
  // a third.
  free_image_list(&list);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
