// Runs the URL Standard's own conformance tables: every case must pass or be listed in a skip
// table with its reason. A listed case that starts passing fails the run, so the table stays true.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url/url.h"

namespace tavrel::url {
namespace {

using nlohmann::json;

json load(const std::string& name) {
  std::ifstream file(std::string(TAVREL_TESTDATA_DIR) + "/wpt/" + name);
  EXPECT_TRUE(file.is_open()) << name;
  return json::parse(file);
}

// Cases we do not pass, keyed by input, with the reason.
const std::map<std::string, std::string>& url_skips() {
  static const std::map<std::string, std::string> skips = {};
  return skips;
}

// ICU 72 (Debian 12) carries the UTS #46 mapping table of Unicode 15.0; these rows expect the
// mapping changes of Unicode 15.1, which made these code points valid, mapped or ignored.
const std::map<std::string, std::string>& toascii_skips() {
  static const std::string kReason = "UTS #46 data of Unicode 15.1 needed, ICU 72 has 15.0";
  static const std::map<std::string, std::string> skips = {
      {"look\u180Eout.net", kReason}, {"look\u206Bout.net", kReason}, {"\u04C0.com", kReason},
      {"\U0002F868.com", kReason},    {"\u2183.com", kReason},        {"\u1E9E.com", kReason},
      {"\u1E9E.foo.com", kReason},
  };
  return skips;
}

struct Tally {
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  std::vector<std::pair<std::string, std::string>> skipped_reasons;

  // Counts one case; `problem` is empty when the case passed.
  void record(const std::map<std::string, std::string>& skips, const std::string& key,
              const std::string& problem) {
    const bool listed = skips.count(key) != 0;
    if (listed && problem.empty()) {
      ADD_FAILURE() << "skipped case now passes, remove it from the skip table: " << key;
      ++failed;
    } else if (listed) {
      skipped_reasons.emplace_back(key, skips.at(key));
      ++skipped;
    } else if (problem.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << problem;
      ++failed;
    }
  }

  void print(const std::string& file) const {
    for (const auto& [key, reason] : skipped_reasons) {
      std::cout << "url conformance: skipped \"" << key << "\": " << reason << std::endl;
    }
    std::cout << "url conformance: " << passed << " passed, " << failed << " failed, " << skipped
              << " skipped (" << file << ")" << std::endl;
  }
};

// Compares one component; appends a description of a mismatch to `problem`.
void compare(std::string& problem, const char* name, const std::string& actual,
             const json& expected) {
  if (actual != expected.get<std::string>()) {
    problem += std::string("\n  ") + name + ": got \"" + actual + "\", want \"" +
               expected.get<std::string>() + "\"";
  }
}

std::string check_url_case(const json& test) {
  const std::string input = test["input"].get<std::string>();
  const std::string label = "input \"" + input + "\" base " + test["base"].dump();
  std::optional<Result<Url>> base;
  if (!test["base"].is_null()) {
    base.emplace(parse(test["base"].get<std::string>()));
    if (!*base) return label + ": base fails to parse: " + base->message();
  }
  const auto url = parse(input, base ? &base->value() : nullptr);
  if (test.value("failure", false)) {
    return url ? label + ": parsed as \"" + url->href() + "\" but must fail" : std::string();
  }
  if (!url) return label + ": failed (" + url.message() + ") but must parse";
  std::string problem;
  compare(problem, "href", url->href(), test["href"]);
  if (test.contains("origin")) compare(problem, "origin", url->origin(), test["origin"]);
  compare(problem, "protocol", url->protocol(), test["protocol"]);
  compare(problem, "username", url->username(), test["username"]);
  compare(problem, "password", url->password(), test["password"]);
  compare(problem, "host", url->host(), test["host"]);
  compare(problem, "hostname", url->hostname(), test["hostname"]);
  compare(problem, "port", url->port(), test["port"]);
  compare(problem, "pathname", url->pathname(), test["pathname"]);
  compare(problem, "search", url->search(), test["search"]);
  compare(problem, "hash", url->hash(), test["hash"]);
  return problem.empty() ? problem : label + ":" + problem;
}

TEST(UrlConformance, UrlTestData) {
  Tally tally;
  for (const json& test : load("urltestdata.json")) {
    if (test.is_string()) continue;  // a comment
    tally.record(url_skips(), test["input"].get<std::string>(), check_url_case(test));
  }
  tally.print("urltestdata.json");
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 800);
}

std::string check_toascii_case(const json& test) {
  const std::string input = test["input"].get<std::string>();
  const json& output = test["output"];
  const std::string label = "input \"" + input + "\"";
  std::string problem;

  const auto ascii = domain_to_ascii(input);
  if (output.is_null() && ascii) {
    problem += "\n  domain_to_ascii gave \"" + *ascii + "\" but must fail";
  } else if (!output.is_null() && !ascii) {
    problem += "\n  domain_to_ascii failed (" + ascii.message() + ")";
  } else if (!output.is_null()) {
    compare(problem, "domain_to_ascii", *ascii, output);
  }

  const auto url = parse("https://" + input + "/x");
  if (output.is_null() && url) {
    problem += "\n  parsed as \"" + url->href() + "\" but must fail";
  } else if (!output.is_null() && !url) {
    problem += "\n  URL failed to parse (" + url.message() + ")";
  } else if (!output.is_null()) {
    compare(problem, "host", url->host(), output);
    compare(problem, "hostname", url->hostname(), output);
    compare(problem, "pathname", url->pathname(), json("/x"));
    compare(problem, "href", url->href(), json("https://" + output.get<std::string>() + "/x"));
  }
  return problem.empty() ? problem : label + ":" + problem;
}

TEST(UrlConformance, ToAscii) {
  Tally tally;
  for (const json& test : load("toascii.json")) {
    if (test.is_string()) continue;
    tally.record(toascii_skips(), test["input"].get<std::string>(), check_toascii_case(test));
  }
  tally.print("toascii.json");
  EXPECT_EQ(tally.failed, 0);
  EXPECT_GT(tally.passed, 70);
}

}  // namespace
}  // namespace tavrel::url
