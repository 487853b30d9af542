// split-waves <input.png> <output1.png> <output2.png>
//
// Splits the input along three random plane sine waves, summed and dithered:
// output 1 holds a dot pattern whose density follows the sum, output 2 its
// complement; each pixel is transparent black in the output that does not
// hold it. Output 2 is not attempted when output 1 cannot be written.
//
// Standard output: nothing on success, else the usage line, "Error reading
// <input>" or "Error writing <output>". Exit status: the number of
// characters printed (at most 255), 0 on success.
#include "settings.h"
#include "wave.h"

namespace {

void step(split_image& image, rng& gen) {
  waves_split(image.width, image.height, image.pixels[0], image.pixels[1], image.error_rows, gen);
}

}  // namespace

int main(int argc, char** argv) { return run_splitter(argc, argv, split_waves_settings, step); }
