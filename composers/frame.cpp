#include "frame.h"

#include <cstdio>

#include "messages.h"
#include "platform.h"

const composer_rules overlay_mix_rules = {overlay_mix_usage, true, true, overlay_write_failure_text};
const composer_rules join_rules = {join_usage, true, true, write_failure_text};
const composer_rules solid_fill_rules = {solid_fill_usage, false, false, write_failure_text};

namespace {

// Exit statuses carry 8 bits; a larger count is reported as 255.
int count_status(int count) { return count < 0 || count > 255 ? 255 : count; }

}  // namespace

int print_usage(const composer_rules& rules, const char* argv0) {
  // A program started with an empty argument vector has no name to show.
  const int printed = std::printf(rules.usage, argv0 ? argv0 : "");
  return rules.usage_status_counts ? count_status(printed) : 1;
}

bool refuse_terminal() {
  if (!stdout_is_terminal()) return false;
  report_text(terminal_refusal_text);
  return true;
}

void set_binary_streams(const composer_rules& rules) {
  if (rules.reads_stdin) set_binary_mode(0);
  set_binary_mode(1);
}

bool open_stream_frame(int argc, char** argv, const composer_rules& rules, int& status) {
  if (argc < 2) {
    status = print_usage(rules, argv[0]);
    return false;
  }
  if (refuse_terminal()) {
    status = 1;
    return false;
  }
  set_binary_streams(rules);
  return true;
}

bool write_output(const composer_rules& rules, png_image& image, const void* pixels) {
  const bool encoded = png_image_write_to_stdio(&image, stdout, 0, pixels, 0, nullptr) != 0;
  // The library can report success while its last bytes still sit in the
  // stream's buffer: only a clean flush means the image reached its target.
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (encoded && flushed) return true;
  report_text(rules.write_failure);
  return false;
}
