#include "description/resolve_page.h"

#include <string_view>

namespace tavrel::description {

namespace {
// Compared as text: no normalisation, so "./index.html" or "Index.html" are ordinary pages.
constexpr std::string_view kIndexPage = "index.html";
}  // namespace

Result<url::Url> resolve_page(const WindowUrl& page, const url::Url& service_address) {
  if (page.kind == WindowUrl::Kind::AbsoluteUrl) return url::parse(page.text);
  if (page.text == kIndexPage) return service_address;
  return url::parse(page.text, &service_address);
}

}  // namespace tavrel::description
