// The codec floor of one run of a program: one read of each of its inputs
// and the encodes of exactly the images it wrote, in libpng alone, with the
// simplified-API calls and default settings the programs use. The images to
// encode come from decoding the program's own outputs beforehand, outside the
// timing, so the floor encodes the same pixels the program did.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

namespace png_floor {

// An output as the program wrote it: the file's bytes, and its record and
// pixels decoded as RGBA.
struct output {
  std::string path;
  std::vector<char> bytes;
  png_image record;
  std::vector<uint8_t> pixels;
};

inline bool file_bytes(const std::string& path, std::vector<char>& bytes) {
  std::ifstream file(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad() && file.is_open();
}

inline bool decode(output& out) {
  std::memset(&out.record, 0, sizeof out.record);
  out.record.version = PNG_IMAGE_VERSION;
  if (!file_bytes(out.path, out.bytes)) return false;
  if (!png_image_begin_read_from_memory(&out.record, out.bytes.data(), out.bytes.size()))
    return false;
  out.record.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(out.record));
  return png_image_finish_read(&out.record, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// Reads a PNG as the programs do: header from the file, RGBA, pixels into a
// fresh unfilled buffer. The buffer is malloc'd; null on failure.
inline uint8_t* read_input(const char* path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return nullptr;
  image.format = PNG_FORMAT_RGBA;
  auto* pixels = static_cast<uint8_t*>(std::malloc(PNG_IMAGE_SIZE(image)));
  if (!pixels) {
    png_image_free(&image);
    return nullptr;
  }
  if (png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) return pixels;
  std::free(pixels);
  return nullptr;
}

// Encodes as the programs do: to a stream, then a flush that must succeed.
inline bool encode(png_image& record, const void* pixels, FILE* stream) {
  return png_image_write_to_stdio(&record, stream, 0, pixels, 0, nullptr) != 0 &&
         std::fflush(stream) == 0 && !std::ferror(stream);
}

// One program run's floor: its inputs (each distinct path read once, as the
// composers read a path named twice once) and its decoded outputs.
struct job {
  std::vector<std::string> inputs;
  std::vector<output> outputs;

  // The untimed part: decodes every output. False when one cannot be read.
  bool prepare(const std::vector<std::string>& input_paths,
               const std::vector<std::string>& output_paths) {
    inputs.clear();
    for (const std::string& path : input_paths) {
      bool seen = false;
      for (const std::string& known : inputs) seen = seen || known == path;
      if (!seen) inputs.push_back(path);
    }
    outputs.assign(output_paths.size(), output{});
    for (size_t k = 0; k < outputs.size(); ++k) {
      outputs[k].path = output_paths[k];
      if (!decode(outputs[k])) return false;
    }
    return true;
  }

  // The timed part: reads every input, then encodes every output to its own
  // path (as the splitters write files) or to standard output (as the
  // composers do), then frees the inputs. Seconds, or -1 on a failure.
  double run(bool to_stdout) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t*> read(inputs.size(), nullptr);
    bool ok = true;
    for (size_t k = 0; k < inputs.size() && ok; ++k) {
      read[k] = read_input(inputs[k].c_str());
      ok = read[k] != nullptr;
    }
    for (size_t k = 0; k < outputs.size() && ok; ++k) {
      output& out = outputs[k];
      if (to_stdout) {
        ok = encode(out.record, out.pixels.data(), stdout);
        continue;
      }
      FILE* file = std::fopen(out.path.c_str(), "wb");
      ok = file && encode(out.record, out.pixels.data(), file);
      ok = (!file || std::fclose(file) == 0) && ok;
    }
    for (uint8_t* pixels : read) std::free(pixels);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
  }

  // After run(false): each encode equals the program's file byte for byte,
  // so the floor wrote what the program wrote, with the same settings.
  bool wrote_the_same() const {
    std::vector<char> bytes;
    for (const output& out : outputs)
      if (!file_bytes(out.path, bytes) || bytes != out.bytes) return false;
    return true;
  }
};

}  // namespace png_floor
