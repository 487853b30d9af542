// split-hex <input.png> <output1.png> <output2.png>
//
// Splits the input along a random tiling of hexagons: each hexagon keeps its
// pixels in output 1, sends them all to output 2, or divides them by a fine
// random checker (about 1/4 or 3/4 to output 2); half of the image goes each
// way on average. The other output holds transparent black there.
//
// Standard output: nothing on success, else the usage line, "Error reading
// <input>" or "Error writing <output>"; output 2 is not attempted after
// output 1 failed. Exit status: the number of characters printed (at most
// 255), 0 on success.
#include "hex.h"
#include "settings.h"

namespace {

void step(split_image& image, rng& gen) {
  hex_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_hex_settings, step); }
