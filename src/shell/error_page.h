#pragma once
// The window's own page for a document that could not be loaded: what failed, for which host, in
// plain words, and a button (Retry, Reload) that loads the address again.

#include <string>
#include <string_view>

namespace tavrel::shell {

namespace page {
// The error page's template (error_page.html), embedded at build time.
extern const std::string_view kErrorPageHtml;
}  // namespace page

struct ErrorPageText {
  std::string heading;
  std::string explanation;
  std::string advice;
  std::string detail;  // the engine's own message, for whoever is asked to help
  std::string retry;   // the address the button loads
  std::string button = "Retry";
};

// `page_template` with each {{name}} slot (heading, explanation, advice, detail, retry, button)
// replaced by the escaped text; a slot of any other name is left out.
std::string render_error_page(std::string_view page_template, const ErrorPageText& text);

}  // namespace tavrel::shell
