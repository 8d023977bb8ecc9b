// The error page: its texts come from outside (host names, the engine's messages) and must reach
// the page as text, never as markup.

#include "shell/error_page.h"

#include "base/markup_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::shell {
namespace {

TEST(HtmlEscape, EveryMarkupCharacter) {
  EXPECT_EQ(html_escape(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(html_escape("plain text · ünïcode"), "plain text · ünïcode");
  EXPECT_EQ(html_escape(""), "");
}

TEST(RenderErrorPage, FillsEachSlotWithEscapedText) {
  const ErrorPageText text{"<h>", "e & e", "a", "d\"", "https://x/?a=1&b=2", "<b>"};
  EXPECT_EQ(render_error_page(
                "[{{heading}}|{{explanation}}|{{advice}}|{{detail}}|{{retry}}|{{button}}]", text),
            "[&lt;h&gt;|e &amp; e|a|d&quot;|https://x/?a=1&amp;b=2|&lt;b&gt;]");
  // Unknown slots are dropped, an unclosed one is kept as it is, and a text that looks like a
  // slot is not filled in turn.
  EXPECT_EQ(render_error_page("{{nope}}x{{heading", text), "x{{heading");
  EXPECT_EQ(render_error_page("{{heading}}", ErrorPageText{"{{retry}}", "", "", "", "R"}),
            "{{retry}}");
}

TEST(RenderErrorPage, TheEmbeddedPageKeepsAHostileHostAsText) {
  const std::string hostile = "evil\"><script>alert(1)</script>";
  const std::string rendered = render_error_page(
      page::kErrorPageHtml,
      {"Cannot reach " + hostile, hostile, "advice", hostile, "https://" + hostile + "/"});
  EXPECT_EQ(rendered.find("<script>alert"), std::string::npos);
  EXPECT_EQ(rendered.find("{{"), std::string::npos) << "a slot of the page was not filled";
  EXPECT_NE(rendered.find("Cannot reach evil&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(rendered.find("data-retry=\"https://evil&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(rendered.find("id=\"retry\" type=\"button\" autofocus>Retry</button>"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel::shell
