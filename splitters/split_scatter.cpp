// split-scatter <input.png> <output1.png> <output2.png>
//
// Splits the input at random, pixel by pixel: each pixel lands in output 1
// with probability 3/4 and in output 2 otherwise; the other output holds
// transparent black there. Both writes are always attempted.
//
// Standard output: nothing on success, else the usage line, "Error reading
// <input>" or one or two "Error writing <output>" lines. Exit status: the
// number of characters printed (at most 255), 0 on success.
#include "scatter.h"
#include "settings.h"

namespace {

void step(split_image& image, rng& gen) {
  scatter_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_scatter_settings, step); }
