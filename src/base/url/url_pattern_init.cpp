/*
 * Fills in component values from an init record, first from its base URL and then from the
 * components that the record names itself. For InitType::Pattern, base text is escaped and given
 * values stay as written, apart from a stripped delimiter and the resolving of a relative
 * pathname; for InitType::Url, given values are canonicalised. The protocol is settled before the
 * port and the pathname, because their processing depends on it. The first failure is returned,
 * and in Pattern mode only the base URL can cause one.
 */
#include "base/url/url_pattern_init.h"

#include <string>

#include "base/url/canonicalize.h"
#include "base/url/url.h"
#include "base/url/url_pattern_parts.h"

namespace tavrel::url::pattern {

namespace {

// The base's text is literal, but in Pattern mode the result is read as a pattern, so characters
// with a pattern meaning have to be escaped to stand for themselves.
std::string base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escape_pattern_string(input);
}

bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  // In a pattern the leading slash may follow an escape or open a group, so "\/a" and "{/a}" are
  // absolute too. For a URL these are ordinary characters, which is why that case has returned
  // earlier.
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<std::string> process_protocol(std::string_view value, InitType type) {
  // At most one ":" is removed, so "https:" and "https" give the same value.
  if (!value.empty() && value.back() == ':') value.remove_suffix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_protocol(value);
}

Result<std::string> process_pathname(std::string_view value, std::string_view protocol,
                                     InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  // An unknown (empty) protocol is treated like a special one; only a protocol known not to be
  // special, such as "data", selects the opaque form.
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

Result<std::string> process_search(std::string_view value, InitType type) {
  if (!value.empty() && value.front() == '?') value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_search(value);
}

Result<std::string> process_hash(std::string_view value, InitType type) {
  if (!value.empty() && value.front() == '#') value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_hash(value);
}

// Stores a processed value, or reports why processing failed.
bool assign(std::optional<std::string>& target, Result<std::string> value, Error* error) {
  if (!value) {
    *error = value.error();
    return false;
  }
  target = std::move(value.value());
  return true;
}

}  // namespace

Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    UrlPatternInit result) {
  result.base_url.reset();
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = parse(*init.base_url);
    if (!parsed) return make_error("invalid base URL: " + parsed.message());
    base = std::move(parsed.value());
    // A component of the base is inherited only when the init names no component that is
    // at least as specific; username and password never pass into a pattern.
    if (!init.protocol) result.protocol = base_url_string(base->scheme(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = base_url_string(base->username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = base_url_string(base->password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = base_url_string(base->hostname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      // A base without a port number gives an empty port here, not an absent one.
      result.port = base->port_number() ? std::to_string(*base->port_number()) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = base_url_string(base->pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = base_url_string(base->query().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = base_url_string(base->fragment().value_or(""), type);
    }
  }
  Error error;
  if (init.protocol && !assign(result.protocol, process_protocol(*init.protocol, type), &error)) {
    return error;
  }
  if (init.username) {
    auto v = type == InitType::Pattern ? Result<std::string>(*init.username)
                                       : canonicalize_username(*init.username);
    if (!assign(result.username, std::move(v), &error)) return error;
  }
  if (init.password) {
    auto v = type == InitType::Pattern ? Result<std::string>(*init.password)
                                       : canonicalize_password(*init.password);
    if (!assign(result.password, std::move(v), &error)) return error;
  }
  if (init.hostname) {
    auto v = type == InitType::Pattern ? Result<std::string>(*init.hostname)
                                       : canonicalize_hostname(*init.hostname);
    if (!assign(result.hostname, std::move(v), &error)) return error;
  }
  // Read only at this point, when it may hold the init's own protocol, the base's or the starting
  // value. Taking it earlier would process the port and pathname under the wrong scheme.
  const std::string protocol = result.protocol.value_or("");
  if (init.port) {
    auto v = type == InitType::Pattern ? Result<std::string>(*init.port)
                                       : canonicalize_port(*init.port, protocol);
    if (!assign(result.port, std::move(v), &error)) return error;
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // A relative pathname resolves against the base's directory.
      const std::string base_path = base_url_string(base->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      // For the base path "/x/y" and the pathname "c", rfind gives 2, the first three characters
      // "/x/" are kept, and the result is "/x/c". A base path with no slash leaves the pathname as
      // it is.
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (!assign(result.pathname, process_pathname(pathname, protocol, type), &error)) {
      return error;
    }
  }
  if (init.search && !assign(result.search, process_search(*init.search, type), &error)) {
    return error;
  }
  if (init.hash && !assign(result.hash, process_hash(*init.hash, type), &error)) return error;
  return result;
}

}  // namespace tavrel::url::pattern
