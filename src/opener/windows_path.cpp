#include "opener/windows_path.h"

#include <vector>

namespace tavrel::opener {

namespace {

bool is_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct Split {
  std::u16string_view prefix;  // "C:", "\\?\C:", "\\server\share", "\\?\UNC\server\share", ...
  bool rooted = false;
  std::vector<std::u16string_view> names;
};

std::size_t skip_names(std::u16string_view path, std::size_t from, int count, bool verbatim) {
  std::size_t at = from;
  for (int i = 0; i < count && at < path.size(); ++i) {
    std::size_t end = at;
    while (end < path.size() && !(path[end] == u'\\' || (!verbatim && path[end] == u'/')))
      ++end;
    at = i + 1 < count && end < path.size() ? end + 1 : end;
  }
  return at;
}

Split split(std::u16string_view path) {
  const bool verbatim = is_verbatim(path);
  auto separator = [verbatim](char16_t c) { return c == u'\\' || (!verbatim && c == u'/'); };
  Split parts;
  std::size_t at = 0;
  if (verbatim) {
    at = 4;
    if (path.substr(at, 4) == u"UNC\\") {
      at = skip_names(path, at + 4, 2, true);
    } else if (path.size() >= at + 2 && is_letter(path[at]) && path[at + 1] == u':') {
      at += 2;
    } else {
      at = skip_names(path, at, 1, true);
    }
  } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    at = skip_names(path, 2, 2, false);
  } else if (path.size() >= 2 && is_letter(path[0]) && path[1] == u':') {
    at = 2;
  }
  parts.prefix = path.substr(0, at);
  if (at < path.size() && separator(path[at])) parts.rooted = true;
  while (at < path.size()) {
    while (at < path.size() && separator(path[at]))
      ++at;
    std::size_t end = at;
    while (end < path.size() && !separator(path[end]))
      ++end;
    const std::u16string_view name = path.substr(at, end - at);
    // "." counts only in the verbatim form, where the system takes names as they are.
    if (!name.empty() && (verbatim || name != u".")) parts.names.push_back(name);
    at = end;
  }
  return parts;
}

}  // namespace

bool is_verbatim(std::u16string_view path) {
  return path.starts_with(u"\\\\?\\");
}

bool is_drive_only(std::u16string_view path) {
  return path.size() == 2 && is_letter(path[0]) && path[1] == u':';
}

std::optional<std::u16string> windows_parent(std::u16string_view path) {
  const Split parts = split(path);
  if (parts.names.empty()) return std::nullopt;
  // Up to the end of the name before the last, or the prefix and root when there is none.
  std::size_t end;
  if (parts.names.size() >= 2) {
    const std::u16string_view before = parts.names[parts.names.size() - 2];
    end = static_cast<std::size_t>(before.data() + before.size() - path.data());
  } else {
    end = parts.prefix.size() + (parts.rooted ? 1 : 0);
  }
  return std::u16string(path.substr(0, end));
}

std::u16string component_key(std::u16string_view path) {
  const Split parts = split(path);
  std::u16string key(parts.prefix);
  if (parts.rooted) key.push_back(u'\\');
  for (std::size_t i = 0; i < parts.names.size(); ++i) {
    if (i > 0) key.push_back(u'\\');
    key.append(parts.names[i]);
  }
  return key;
}

}  // namespace tavrel::opener
