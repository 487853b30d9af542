/*
 * Asks POSIX isatty about standard output and ends failed checks with abort.
 */
#include "platform.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "messages.h"

// isatty also returns 0 on error, so a closed descriptor 1 counts as no terminal.
bool stdout_is_terminal() { return isatty(1) != 0; }

void set_binary_mode(int) {}

void report_failed_check(const char* expression, const char* file, int line) {
  std::fprintf(stderr, failed_check_text, expression, file, line);
  std::abort();
}
