// solid-fill's number parsing and the encoder's size limits, in process.
#include "canvas.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ParseInt, ReadsLikeAtoiAndSaturatesOutOfRange) {
  struct parse_case {
    const char* text;
    int32_t value;
  };
  // 4294967297 is 2^32 + 1, so a parser that only wrapped would return 1 here; the table expects
  // INT32_MAX. Reading stops at the first character that cannot continue the number, which makes
  // "+-3" and "- 3" zero.
  const parse_case cases[] = {
      {"0", 0},           {"42", 42},         {"-17", -17},         {"+8", 8},
      {" \t\n\v\f\r9", 9}, {"10px", 10},       {"4.9", 4},           {"abc", 0},
      {"", 0},            {"-", 0},           {"+-3", 0},           {"- 3", 0},
      {"0009", 9},        {"2147483647", INT32_MAX},                {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MAX},              {"-2147483649", INT32_MIN},
      {"4294967297", INT32_MAX},              {"99999999999999999999999", INT32_MAX},
      {"-99999999999999999999999", INT32_MIN},
  };
  for (const parse_case& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(EncoderLimits, SidesUpToAMillionAndBytesUpTo32Bits) {
  struct limit_case {
    uint32_t width, height;
    bool accepted;
  };
  // At 4 bytes a pixel, 1000000 x 1073 takes 4292000000 bytes, under 2^32 = 4294967296, while 1074
  // rows take 4296000000. 32768 x 32768 comes to exactly 2^32 and is already refused.
  const limit_case cases[] = {
      {1, 1, true},          {1000000, 1, true},     {1, 1000000, true},
      {1000001, 1, false},   {1, 1000001, false},    {1000000, 1073, true},
      {1000000, 1074, false}, {32768, 32767, true},  {32768, 32768, false},
      {0x7fffffff, 0x7fffffff, false},
  };
  for (const limit_case& c : cases)
    EXPECT_EQ(encoder_accepts(c.width, c.height), c.accepted) << c.width << " x " << c.height;
}

}  // namespace
