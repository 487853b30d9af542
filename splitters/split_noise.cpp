// split-noise <input.png> <output1.png> <output2.png>
//
// Splits the input by smooth random gradient noise, dithered against a fresh
// random threshold at every pixel: output 1 is dense where the noise is high,
// output 2 where it is low, about half of the pixels in each; the other
// output holds transparent black there. Both writes are always attempted.
//
// Standard output: nothing on success, else the usage line, "Error reading
// <input>" or one or two "Error writing <output>" lines. Exit status: the
// number of characters printed (at most 255), 0 on success.
#include "noise.h"
#include "settings.h"

namespace {

void step(split_image& image, rng& gen) {
  noise_split(image.width, image.height, image.pixels[0], image.pixels[1], gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_noise_settings, step); }
