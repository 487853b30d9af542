// join-row <input.png> [...] > output.png
//
// Places the inputs side by side, left to right in argument order, top
// edges on the output's first row. The output is as wide as all inputs
// together (at most 32767) and as high as the highest; below each lower
// input its strip is transparent black.
// Any path may be "-" for standard input, read once however often it is
// named; a repeated argument is decoded once and placed each time.
//
// Standard output: the 8-bit RGBA PNG only, or the usage line when no
// argument is given. Standard error: one message for any other failure;
// nothing on success. Exit status: 0 on success; 1 on failure, also when
// standard output is a terminal; after the usage line, the number of
// characters printed (at most 255).
#include "join.h"

int main(int argc, char** argv) { return run_join(argc, argv, row_axis); }
