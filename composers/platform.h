// The few platform services the composers need beyond the C library.
#pragma once

// True when standard output is a terminal.
bool stdout_is_terminal();

// Switches a standard stream to binary mode. The C runtime here makes no
// difference between text and binary streams, so this does nothing.
void set_binary_mode(int fd);

// Reports a failed internal consistency check on standard error and ends the
// process abnormally. Active in every build type, NDEBUG or not.
[[noreturn]] void report_failed_check(const char* expression, const char* file, int line);

// Checks a condition that no input can break; `expression` is the text reported.
#define COMPOSER_CHECK(condition, expression) \
  ((condition) ? void(0) : report_failed_check((expression), __FILE__, __LINE__))
