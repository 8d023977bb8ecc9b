#pragma once
// A deterministic corpus of realistic URL inputs for the URL benchmark, shared with the Node
// reference through a file of one "input<TAB>base" line per entry (base empty when absolute).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::bench {

struct UrlCorpusEntry {
  std::string input;
  std::string base;  // empty: the input is parsed without a base
};

std::vector<UrlCorpusEntry> make_url_corpus(std::size_t count, std::uint32_t seed = 20260718);
// Writes the corpus in the line format above; false when the file cannot be written.
bool write_url_corpus(const std::vector<UrlCorpusEntry>& corpus, const std::string& path);

}  // namespace tavrel::bench
