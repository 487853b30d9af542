// split-weave <input.png> <output1.png> <output2.png>
//
// Splits the input along a randomly scaled, turned and shifted checkerboard:
// odd cells to output 1, even cells to output 2, with the crossings recut
// into small bow-ties that weave the two outputs through each vertex; the
// other output holds transparent black there. Output 2 is not attempted
// once output 1 failed.
//
// Standard output: nothing on success, else the usage line (with two blanks
// after the program name), "Error reading <input>" or "Error writing
// <output>". Exit status: the number of characters printed (at most 255), 0
// on success.
#include "settings.h"
#include "weave.h"

namespace {

void step(split_image& image, rng& gen) {
  weave_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_weave_settings, step); }
