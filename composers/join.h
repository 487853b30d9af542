// join-row and join-column: one design, the inputs placed in argument order
// along the joining direction, aligned on the output's first row (join-row)
// or first column (join-column), transparent black wherever no input lies.
#pragma once

#include <png.h>

// What the two programs differ in: which side of an image is its length
// (along the joining direction) and which its breadth (across it), and
// whether the placement offset counts output columns or output rows.
struct join_axis {
  png_uint_32 png_image::*length;
  png_uint_32 png_image::*breadth;
  bool offset_counts_rows;
};

extern const join_axis row_axis;     // left to right
extern const join_axis column_axis;  // top to bottom

// The whole run of join-row or join-column; returns the exit status.
int run_join(int argc, char** argv, const join_axis& axis);
