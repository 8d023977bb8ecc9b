#include "shell/error_page.h"

#include "base/markup_escape.h"

namespace tavrel::shell {

namespace {

const std::string* slot(const ErrorPageText& text, std::string_view name) {
  if (name == "heading") return &text.heading;
  if (name == "explanation") return &text.explanation;
  if (name == "advice") return &text.advice;
  if (name == "detail") return &text.detail;
  if (name == "retry") return &text.retry;
  if (name == "button") return &text.button;
  return nullptr;
}

}  // namespace

std::string render_error_page(std::string_view page_template, const ErrorPageText& text) {
  std::string page;
  page.reserve(page_template.size() + 512);
  std::size_t at = 0;
  while (at < page_template.size()) {
    const std::size_t open = page_template.find("{{", at);
    const std::size_t close =
        open == std::string_view::npos ? open : page_template.find("}}", open + 2);
    if (close == std::string_view::npos) {
      page.append(page_template.substr(at));
      break;
    }
    page.append(page_template.substr(at, open - at));
    // Only the template's slots are replaced; the texts that fill them are never read again.
    if (const std::string* value = slot(text, page_template.substr(open + 2, close - open - 2))) {
      page += html_escape(*value);
    }
    at = close + 2;
  }
  return page;
}

}  // namespace tavrel::shell
