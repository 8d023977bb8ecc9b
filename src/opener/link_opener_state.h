#pragma once
// What the extension's setup hook records once, read-only afterwards.

#include <optional>

namespace tavrel::opener {

struct LinkOpenerState {
  // From the extension's settings; absent means false when path entries are matched.
  std::optional<bool> require_literal_leading_dot;
};

}  // namespace tavrel::opener
