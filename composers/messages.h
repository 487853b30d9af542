// Every message the composers print, exactly as printed. Usage lines go to
// standard output through printf with argv[0] for %s; everything else goes
// to standard error, fixed texts whole and formatted ones through fprintf.
#pragma once

#include <cstdint>

// Usage lines.
inline constexpr char overlay_mix_usage[] = "%s <underlay.png> <overlay.png> [...] > output.png\n";
inline constexpr char join_usage[] = "%s <input.png> [...] > output.png\n";
inline constexpr char solid_fill_usage[] = "%s <width> <height> [<r> <g> <b> [<a>]] > output.png\n";

// The frame.
inline constexpr char terminal_refusal_text[] = "Output should be redirected to a PNG file.\n";
inline constexpr char overlay_write_failure_text[] = "Error writing output\n";
inline constexpr char write_failure_text[] = "Error writing output.\n";
inline constexpr char out_of_memory_text[] = "Out of memory.\n";

// The input cache.
inline constexpr char stdin_read_failure_text[] = "-: error reading from stdin.\n";
inline constexpr char file_read_failure_format[] = "%s: error reading from file.\n";
inline constexpr char size_refusal_format[] = "%s: unacceptable image size (%u,%u)\n";
inline constexpr char load_failure_format[] = "%s: error loading file.\n";

// The operations.
inline constexpr char overlay_mismatch_format[] =
    "%s: overlay dimension mismatched, expect (%u,%u), got (%u,%u)\n";
inline constexpr char output_too_large_text[] = "Output size too large\n";

// Internal consistency checks, and how a failed one is reported.
inline constexpr char overlay_alpha_not_0_check[] = "overlay_alpha != 0";
inline constexpr char overlay_alpha_not_255_check[] = "overlay_alpha != 255";
inline constexpr char output_size_check[] =
    "PNG_IMAGE_SIZE(output_image) == output_image.width * output_image.height * 4";
inline constexpr char input_found_check[] = "input != NULL";
inline constexpr char failed_check_text[] = "Assertion failed: %s, file %s, line %d\n";

// Writers on standard error. The path is always an argument, never a format.
void report_text(const char* text);
void report_file_read_failure(const char* path);
void report_load_failure(const char* path);
void report_size_refusal(const char* path, uint32_t width, uint32_t height);
void report_overlay_mismatch(const char* path, uint32_t expected_width, uint32_t expected_height,
                             uint32_t width, uint32_t height);
