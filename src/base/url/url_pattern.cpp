#include "base/url/url_pattern.h"

#include <array>
#include <string>

#include "base/url/canonicalize.h"
#include "base/url/url_pattern_component.h"
#include "base/url/url_pattern_constructor.h"
#include "base/url/url_pattern_init.h"

namespace tavrel::url {

using pattern::Component;

struct UrlPattern::Impl {
  // Protocol, username, password, hostname, port, pathname, search, hash.
  std::array<Component, 8> components;
};

namespace {

enum Index : std::size_t {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash
};

bool hostname_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

bool is_decimal_of(std::string_view s, std::uint16_t value) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return s == std::to_string(value);
}

UrlPatternComponentResult component_result(const Component& component, std::string_view input,
                                           std::vector<std::optional<std::string>>&& values) {
  UrlPatternComponentResult result;
  result.input = std::string(input);
  for (std::size_t i = 0; i < component.group_names.size() && i < values.size(); ++i) {
    result.groups.emplace_back(component.group_names[i], std::move(values[i]));
  }
  return result;
}

template <typename Components>
std::optional<UrlPatternResult> exec_components(const UrlPattern::Impl& impl,
                                                const Components& inputs) {
  std::array<std::vector<std::optional<std::string>>, 8> values;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!impl.components[i].matcher.exec(inputs[i], &values[i])) return std::nullopt;
  }
  UrlPatternResult result;
  UrlPatternComponentResult* out[8] = {&result.protocol, &result.username, &result.password,
                                       &result.hostname, &result.port,     &result.pathname,
                                       &result.search,   &result.hash};
  for (std::size_t i = 0; i < 8; ++i) {
    *out[i] = component_result(impl.components[i], inputs[i], std::move(values[i]));
  }
  return result;
}

template <typename Components>
bool test_components(const UrlPattern::Impl& impl, const Components& inputs) {
  for (std::size_t i = 0; i < 8; ++i) {
    if (!impl.components[i].matcher.matches(inputs[i])) return false;
  }
  return true;
}

// The component strings of an init record to match, or nullopt when it cannot describe a URL.
std::optional<std::array<std::string, 8>> init_components(const UrlPatternInit& input) {
  UrlPatternInit start;
  start.protocol = start.username = start.password = start.hostname = start.port = start.pathname =
      start.search = start.hash = std::string();
  auto applied = pattern::process_init(input, pattern::InitType::Url, std::move(start));
  if (!applied) return std::nullopt;
  UrlPatternInit& a = applied.value();
  return std::array<std::string, 8>{*a.protocol, *a.username, *a.password, *a.hostname,
                                    *a.port,     *a.pathname, *a.search,   *a.hash};
}

}  // namespace

UrlPattern::UrlPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

Result<UrlPattern> UrlPattern::create(std::string_view pattern,
                                      std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
  auto init = pattern::parse_constructor_string(pattern);
  if (!init) return init.error();
  if (!base_url && !init->protocol) {
    return make_error("a relative pattern needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return create(init.value(), options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed = pattern::process_init(init, pattern::InitType::Pattern, UrlPatternInit{});
  if (!processed) return processed.error();
  UrlPatternInit& p = processed.value();
  for (auto* field : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                      &p.search, &p.hash}) {
    if (!*field) *field = "*";
  }
  if (is_special_scheme(*p.protocol)) {
    if (const auto port = default_port(*p.protocol); port && is_decimal_of(*p.port, *port)) {
      p.port = "";
    }
  }
  auto impl = std::make_unique<Impl>();
  using pattern::compile_component;
  using pattern::kDefaultOptions;
  struct Step {
    Index index;
    const std::string& input;
    pattern::EncodingCallback encode;
    pattern::Options options;
  };
  pattern::Options with_case = kDefaultOptions;
  with_case.ignore_case = options.ignore_case;
  const Step authority_steps[] = {
      {kProtocol, *p.protocol, pattern::encode_protocol, kDefaultOptions},
      {kUsername, *p.username, pattern::encode_username, kDefaultOptions},
      {kPassword, *p.password, pattern::encode_password, kDefaultOptions},
      {kHostname, *p.hostname,
       hostname_is_ipv6(*p.hostname) ? pattern::encode_ipv6_hostname : pattern::encode_hostname,
       pattern::kHostnameOptions},
      {kPort, *p.port, pattern::encode_port, kDefaultOptions},
  };
  for (const Step& step : authority_steps) {
    auto c = compile_component(step.input, step.encode, step.options);
    if (!c) return c.error();
    impl->components[step.index] = std::move(c.value());
  }
  pattern::Options path_options = with_case;
  pattern::EncodingCallback path_encode = pattern::encode_opaque_pathname;
  if (pattern::matches_special_scheme(impl->components[kProtocol])) {
    path_options = pattern::kPathnameOptions;
    path_options.ignore_case = options.ignore_case;
    path_encode = pattern::encode_pathname;
  }
  const Step path_steps[] = {
      {kPathname, *p.pathname, path_encode, path_options},
      {kSearch, *p.search, pattern::encode_search, with_case},
      {kHash, *p.hash, pattern::encode_hash, with_case},
  };
  for (const Step& step : path_steps) {
    auto c = compile_component(step.input, step.encode, step.options);
    if (!c) return c.error();
    impl->components[step.index] = std::move(c.value());
  }
  return UrlPattern(std::move(impl));
}

const std::string& UrlPattern::protocol() const {
  return impl_->components[kProtocol].pattern_string;
}
const std::string& UrlPattern::username() const {
  return impl_->components[kUsername].pattern_string;
}
const std::string& UrlPattern::password() const {
  return impl_->components[kPassword].pattern_string;
}
const std::string& UrlPattern::hostname() const {
  return impl_->components[kHostname].pattern_string;
}
const std::string& UrlPattern::port() const {
  return impl_->components[kPort].pattern_string;
}
const std::string& UrlPattern::pathname() const {
  return impl_->components[kPathname].pattern_string;
}
const std::string& UrlPattern::search() const {
  return impl_->components[kSearch].pattern_string;
}
const std::string& UrlPattern::hash() const {
  return impl_->components[kHash].pattern_string;
}

bool UrlPattern::uses_std_regex() const {
  for (const Component& c : impl_->components) {
    if (c.matcher.uses_regex()) return true;
  }
  return false;
}

bool UrlPattern::has_regexp_groups() const {
  for (const Component& c : impl_->components) {
    if (c.has_regexp_groups) return true;
  }
  return false;
}

bool UrlPattern::test(const Url& url) const {
  const auto inputs = url.pattern_components();
  for (std::size_t i = 0; i < 8; ++i) {
    if (!impl_->components[i].matcher.matches_url_component(inputs[i])) return false;
  }
  return true;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  auto result = exec_components(*impl_, url.pattern_components());
  if (result) result->inputs.push_back(url.href());
  return result;
}

namespace {

// Parses a string input against its optional base; nullopt when either does not parse.
std::optional<Url> parse_input(std::string_view input, std::optional<std::string_view> base_url) {
  if (!base_url) {
    auto url = parse(input);
    if (!url) return std::nullopt;
    return std::move(url.value());
  }
  auto base = parse(*base_url);
  if (!base) return std::nullopt;
  auto url = parse(input, &base.value());
  if (!url) return std::nullopt;
  return std::move(url.value());
}

}  // namespace

Result<bool> UrlPattern::test(std::string_view input,
                              std::optional<std::string_view> base_url) const {
  const auto url = parse_input(input, base_url);
  return url && test(*url);
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    std::string_view input, std::optional<std::string_view> base_url) const {
  const auto url = parse_input(input, base_url);
  if (!url) return std::optional<UrlPatternResult>();
  auto result = exec_components(*impl_, url->pattern_components());
  if (result) {
    result->inputs.emplace_back(input);
    if (base_url) result->inputs.emplace_back(*base_url);
  }
  return result;
}

Result<bool> UrlPattern::test(const UrlPatternInit& input) const {
  const auto components = init_components(input);
  return components && test_components(*impl_, *components);
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const UrlPatternInit& input) const {
  const auto components = init_components(input);
  if (!components) return std::optional<UrlPatternResult>();
  auto result = exec_components(*impl_, *components);
  if (result) result->init_input = input;
  return result;
}

}  // namespace tavrel::url
