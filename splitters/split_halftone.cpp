// split-halftone <input.png> <output1.png> <output2.png>
//
// Splits the input along a halftone screen on a randomly scaled, turned and
// shifted lattice: pixels inside the dots stay in output 1, all others go to
// output 2, and the other output holds transparent black there. The dots grow
// across the image along a random direction, from nothing at one corner to
// almost touching at the opposite one. Output 2 is not attempted once output
// 1 failed.
//
// Standard output: nothing on success, else the usage line (with two blanks
// after the program name), "Error reading <input>" or "Error writing
// <output>". Exit status: the number of characters printed (at most 255), 0
// on success.
#include "halftone.h"
#include "settings.h"

namespace {

void step(split_image& image, rng& gen) {
  halftone_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_halftone_settings, step); }
