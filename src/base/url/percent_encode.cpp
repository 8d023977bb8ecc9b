#include "base/url/percent_encode.h"

namespace tavrel::url {

void append_percent_encoded(std::string& out, std::string_view in, const ByteSet& set) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (!set.contains(c)) continue;
    out.append(in.data() + run_start, i - run_start);
    append_percent_encoded(out, c, set);
    run_start = i + 1;
  }
  out.append(in.data() + run_start, in.size() - run_start);
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == '%' && i + 2 < in.size() && is_ascii_hex_digit(in[i + 1]) &&
        is_ascii_hex_digit(in[i + 2])) {
      out.push_back(
          static_cast<char>(hex_digit_value(in[i + 1]) * 16 + hex_digit_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace tavrel::url
