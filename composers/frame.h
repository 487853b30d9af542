// What the four composers share around their operation: the usage line,
// the refusal to write an image to a terminal, binary standard streams and
// the single write of the finished image to standard output.
#pragma once

#include <png.h>

// Where the composers differ in applying the frame.
struct composer_rules {
  const char* usage;          // printf format, %s = argv[0]
  bool usage_status_counts;   // status after the usage line: characters printed, else 1
  bool reads_stdin;           // standard input is switched to binary mode too
  const char* write_failure;  // message when the stream write fails
};

extern const composer_rules overlay_mix_rules;
extern const composer_rules join_rules;
extern const composer_rules solid_fill_rules;

// Prints the usage line on standard output; returns the exit status that follows it.
int print_usage(const composer_rules& rules, const char* argv0);

// When standard output is a terminal, says so on standard error and returns true.
bool refuse_terminal();

// Switches standard input (when the composer reads it) and standard output to binary mode.
void set_binary_streams(const composer_rules& rules);

// The start of overlay-mix, join-row and join-column: usage line without an
// argument, terminal refusal, binary streams. Returns false, with the exit
// status in `status`, when the run ends here.
bool open_stream_frame(int argc, char** argv, const composer_rules& rules, int& status);

// Encodes `pixels` as `image` describes them onto standard output and checks
// that every byte left the stream. On failure prints the composer's message.
bool write_output(const composer_rules& rules, png_image& image, const void* pixels);
