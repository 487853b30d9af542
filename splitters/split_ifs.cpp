// split-ifs <input.png> <output1.png> <output2.png>
//
// Splits the input along the attractor of three random affine maps: the
// pixels the chaos game hits most often, at least half of the image where
// the counts allow, go to output 2; the rest stay in output 1. The other
// output holds transparent black there. The pattern depends on the image
// size and the clock's second only, never on the colours.
//
// Standard output: nothing on success, else the usage line, "Error reading
// <input>" or "Error writing <output>"; output 2 is not attempted after
// output 1 failed. Exit status: the number of characters printed (at most
// 255), 0 on success.
#include "attractor.h"
#include "settings.h"

namespace {

void step(split_image& image, rng& gen) {
  ifs_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_ifs_settings, step); }
