#include "policy/origin_pattern.h"

#include <memory>
#include <string>
#include <utility>

#include "base/url/url_pattern.h"

namespace tavrel::policy {

namespace {

std::string widened(const std::string& component, bool slash_too) {
  if (component.empty() || (slash_too && component == "/")) return "*";
  return component;
}

}  // namespace

Result<OriginPattern> make_origin_pattern(std::string_view text) {
  // The constructor-string parse splits the text into components the way the standard does; the
  // widened components are then compiled from an init record, so the string parser's own
  // defaults for absent parts cannot narrow the result.
  auto parsed = url::UrlPattern::create(text);
  if (!parsed)
    return make_error("invalid origin pattern \"" + std::string(text) + "\": " + parsed.message());
  const url::UrlPattern& p = *parsed;
  url::UrlPatternInit init;
  init.protocol = p.protocol();
  init.username = p.username();
  init.password = p.password();
  init.hostname = p.hostname();
  init.port = p.port();
  init.pathname = widened(p.pathname(), true);
  init.search = widened(p.search(), false);
  init.hash = widened(p.hash(), false);
  auto compiled = url::UrlPattern::create(init);
  if (!compiled)
    return make_error("invalid origin pattern \"" + std::string(text) +
                      "\": " + compiled.message());
  return OriginPattern{std::string(text),
                       std::make_shared<const url::UrlPattern>(std::move(compiled).value())};
}

}  // namespace tavrel::policy
