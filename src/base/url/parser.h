#pragma once
// The basic URL parser's state machine, shared by parse() and the component canonicalisers.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url/url.h"

namespace tavrel::url {

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

class Parser {
 public:
  // The basic URL parser without a state override.
  static Result<Url> parse(std::string_view input, const Url* base);
  // The basic URL parser given `url` and a state override; `url` keeps what was set before a
  // failure, and its href is brought up to date on success.
  static Result<void> parse(std::string_view input, Url& url, State state_override);

  // The URL Pattern Standard's dummy URL, "https://dummy.invalid/".
  static Url dummy_url();
  // Direct component access for the canonicalisers.
  static void set_scheme(Url& url, std::string_view scheme) { url.scheme_ = scheme; }
  static void set_path(Url& url, std::string_view path, bool opaque) {
    url.path_ = path;
    url.opaque_path_ = opaque;
  }
  static void set_query(Url& url, std::string_view query) { url.query_ = std::string(query); }
  static void set_fragment(Url& url, std::string_view fragment) {
    url.fragment_ = std::string(fragment);
  }
  static const std::string& path(const Url& url) { return url.path_; }
  static const std::optional<std::string>& host(const Url& url) { return url.host_; }

  // Writes the URL serializer's output into url.href_.
  static void serialize(Url& url);

 private:
  class Machine;
};

}  // namespace tavrel::url
