/*
 * Generates URL inputs by seeded random draws from fixed tables and writes them as tab-separated
 * lines. make_url_corpus passes one Draw by reference through the helpers, so they share a single
 * random sequence: adding, removing or reordering a draw changes the entries that follow. An entry
 * is a web URL, a URL of another kind, or a relative reference paired with a base. The same seed
 * gives the same entries, and a smaller count gives the beginning of the same corpus.
 */
#include "url_corpus.h"

#include <array>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::bench {

namespace {

// Only the engine is specified bit for bit by the C++ standard; distributions are not, so the
// corpus draws with plain modulo to stay identical everywhere.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}
  // Gives 0 to n - 1; n must not be 0, as it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  // chance(20) holds for the draws 0 to 19 out of 0 to 99.
  bool chance(unsigned percent) { return below(100) < percent; }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& items) {
    return items[below(N)];
  }

 private:
  std::mt19937 engine_;
};

constexpr std::array<std::string_view, 16> kHosts = {
    "www.example.com",
    "school.example.org",
    "api.example.net",
    "cdn.static.example.com",
    "mail.example.com",
    "docs.example.io",
    "EXAMPLE.COM",
    "login.eu.example.com",
    "example.co.uk",
    "a.b.c.d.example",
    "intranet.local",
    "news.example.com",
    "shop.example.de",
    "images.example.com",
    "classes.school.example",
    "localhost",
};

// Non-ASCII names are UTF-8 bytes in hex escapes. Two literals are split because an escape takes
// in every hex digit that follows: without the break, the c of "cher" would be read as part of the
// escape before it.
constexpr std::array<std::string_view, 10> kIdnHosts = {
    "b\xC3\xBC"
    "cher.example",
    "m\xC3\xBCnchen.example.de",
    "\xE4\xBE\x8B\xE3\x81\x88.jp",
    "caf\xC3\xA9.example.fr",
    "\xCE\xB5\xCE\xBB.example",
    "stra\xC3\x9F"
    "e.example.de",
    "xn--bcher-kva.example",
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example",
    "sm\xC3\xB6rg\xC3\xA5s.example.se",
    "\xE4\xB8\xAD\xE6\x96\x87.example",
};

constexpr std::array<std::string_view, 8> kIpv4Hosts = {
    "192.168.1.20", "10.0.0.1",     "127.0.0.1",  "0x7f.1",
    "8.8.8.8",      "172.16.254.3", "3232235777", "0300.0250.0.1",
};

constexpr std::array<std::string_view, 6> kIpv6Hosts = {
    "[2001:db8::1]",
    "[::1]",
    "[fe80::1ff:fe23:4567:890a]",
    "[2001:DB8:0:0:8:800:200C:417A]",
    "[::ffff:192.0.2.128]",
    "[0:0:0:0:0:0:0:1]",
};

constexpr std::array<std::string_view, 20> kSegments = {
    "classes", "students", "index.html",  "api",     "v2",  "grades",  "2026",
    "report",  "a%20b",    "caf\xC3\xA9", "..",      ".",   "img",     "logo.png",
    "search",  "user",     "settings",    "Profile", "x y", "%7Euser",
};

constexpr std::array<std::string_view, 12> kQueries = {
    "id=42",
    "q=hello+world",
    "sort=name&dir=asc",
    "page=2",
    "a=1&b=2&c=3",
    "q=%E2%9C%93",
    "utm_source=mail&utm_medium=link",
    "x=\"quoted\"",
    "term=caf\xC3\xA9",
    "redirect=/home",
    "token=abc.def.ghi",
    "empty=",
};

constexpr std::array<std::string_view, 6> kFragments = {
    "top", "section-2", "L10-L20", "frag ment", "%C3%A9", "",
};

constexpr std::array<std::string_view, 4> kBases = {
    "https://school.example.com/classes/list/index.html?x=1",
    "http://www.example.com/a/b/c",
    "file:///home/teacher/docs/plan.txt",
    "https://[2001:db8::1]:8443/app/",
};

constexpr std::array<std::string_view, 10> kRelative = {
    "../img/logo.png",
    "/classes/12?tab=grades",
    "?page=2",
    "#top",
    "student/42/edit",
    "//cdn.example.com/lib.js",
    "./a/./b/../c",
    "report.pdf#page=3",
    "..",
    "a b/c%20d",
};

// Adds 0 to max_segments segments, the limit included. With none, the path is a single slash and
// the 20 percent draw is skipped by the short circuit.
void append_path(Draw& draw, std::string& out, std::size_t max_segments) {
  const std::size_t segments = draw.below(max_segments + 1);
  for (std::size_t i = 0; i < segments; ++i) {
    out += '/';
    out += draw.pick(kSegments);
  }
  if (segments == 0 || draw.chance(20)) out += '/';
}

void append_query_and_fragment(Draw& draw, std::string& out) {
  if (draw.chance(45)) {
    out += '?';
    out += draw.pick(kQueries);
  }
  if (draw.chance(15)) {
    out += '#';
    out += draw.pick(kFragments);
  }
}

std::string web_url(Draw& draw) {
  std::string out;
  const std::size_t scheme = draw.below(10);
  // Of the ten values, 0 to 5 give https and 6 to 8 http; 9 takes one more draw to choose between
  // wss and ws.
  out += scheme < 6 ? "https://" : scheme < 9 ? "http://" : draw.chance(50) ? "wss://" : "ws://";
  if (draw.chance(3)) out += draw.chance(50) ? "user:secret@" : "teacher@";
  // The bounds below are cumulative: 80 percent named hosts, 8 percent from the IDN table, 7
  // percent IPv4 and 5 percent IPv6.
  const std::size_t kind = draw.below(100);
  if (kind < 80) {
    out += draw.pick(kHosts);
  } else if (kind < 88) {
    out += draw.pick(kIdnHosts);
  } else if (kind < 95) {
    out += draw.pick(kIpv4Hosts);
  } else {
    out += draw.pick(kIpv6Hosts);
  }
  if (draw.chance(10)) {
    // :443 after https and :80 after http are default ports, which serialising a URL drops.
    constexpr std::array<std::string_view, 5> kPorts = {":8080", ":443", ":80", ":3000", ":8443"};
    out += draw.pick(kPorts);
  }
  append_path(draw, out, 4);
  append_query_and_fragment(draw, out);
  return out;
}

std::string other_url(Draw& draw) {
  switch (draw.below(6)) {
    case 0: {
      std::string out = draw.chance(70) ? "file:///home/teacher" : "file:///C:/Users/teacher";
      append_path(draw, out, 3);
      return out;
    }
    case 1:
      return std::string("mailto:") +
             (draw.chance(50) ? "someone@example.com" : "a@example.org?subject=Hello%20there");
    case 2:
      return draw.chance(50) ? "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ=="
                             : "data:text/html,<p>Hello world</p>";
    case 3: {
      std::string out =
          draw.chance(50) ? "git+ssh://git@example.com/repo" : "web+app://Host.Example";
      append_path(draw, out, 3);
      append_query_and_fragment(draw, out);
      return out;
    }
    case 4:
      return draw.chance(50) ? "urn:isbn:0451450523" : "tel:+1-555-0100";
    default: {
      std::string out = "HTTPS://WWW.EXAMPLE.COM";
      append_path(draw, out, 3);
      return out;
    }
  }
}

}  // namespace

std::vector<UrlCorpusEntry> make_url_corpus(std::size_t count, std::uint32_t seed) {
  Draw draw(seed);
  std::vector<UrlCorpusEntry> corpus;
  corpus.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t kind = draw.below(100);
    if (kind < 65) {
      corpus.push_back({web_url(draw), {}});
    } else if (kind < 80) {
      corpus.push_back({other_url(draw), {}});
    } else {
      std::string input(draw.pick(kRelative));
      // Some references already hold a query or a fragment, so what is added can land inside it:
      // "?page=2" after "#top" is fragment text.
      if (draw.chance(30)) append_query_and_fragment(draw, input);
      corpus.push_back({std::move(input), std::string(draw.pick(kBases))});
    }
  }
  return corpus;
}

bool write_url_corpus(const std::vector<UrlCorpusEntry>& corpus, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const UrlCorpusEntry& entry : corpus) {
    // Nothing is escaped, so the format relies on entries without tabs or newlines, which the
    // tables above keep to.
    file << entry.input << '\t' << entry.base << '\n';
  }
  // Flushing first brings out late write errors; a failed open also still shows in the stream's
  // state here.
  return static_cast<bool>(file.flush());
}

}  // namespace tavrel::bench
