// Parses a corpus of 100,000 realistic URLs and serialises each. `--corpus_out=FILE` also writes
// the corpus for the Node reference (url_node.mjs); url_compare.sh runs both and prints the ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "url_corpus.h"

namespace {

constexpr std::size_t kCorpusSize = 100000;

// Built on the first call with the default seed and kept for the whole run, so both benchmarks and
// the file written for the Node reference work on the same entries.
const std::vector<tavrel::bench::UrlCorpusEntry>& corpus() {
  static const auto entries = tavrel::bench::make_url_corpus(kCorpusSize);
  return entries;
}

// The result of one pass. The byte count covers entries that parsed; an entry whose base or input
// fails adds one failure and no bytes.
struct Totals {
  std::size_t failures = 0;
  std::size_t href_bytes = 0;
};

// Each entry as the Node reference treats it: `new URL(input, base)` parses the base string too.
Totals parse_all() {
  Totals totals;
  for (const auto& entry : corpus()) {
    if (entry.base.empty()) {
      const auto url = tavrel::url::parse(entry.input);
      if (url) {
        totals.href_bytes += url->href().size();
      } else {
        ++totals.failures;
      }
      continue;
    }
    const auto base = tavrel::url::parse(entry.base);
    // A base that failed stands in as the result, so the input is not parsed against it and the
    // entry counts as one failure.
    const auto url = base ? tavrel::url::parse(entry.input, &base.value()) : base;
    if (base && url) {
      totals.href_bytes += url->href().size();
    } else {
      ++totals.failures;
    }
  }
  return totals;
}

void BM_UrlParse(benchmark::State& state) {
  Totals totals;
  for (auto _ : state) {
    totals = parse_all();
    benchmark::DoNotOptimize(totals);
  }
  // The counter scales the corpus size by the iterations and divides by the time: a pass over
  // 100,000 entries in 50 ms shows as 2,000,000 URLs/s.
  state.counters["URLs/s"] = benchmark::Counter(static_cast<double>(corpus().size()),
                                                benchmark::Counter::kIsIterationInvariantRate);
  state.counters["failures"] = static_cast<double>(totals.failures);
  state.counters["href_bytes"] = static_cast<double>(totals.href_bytes);
}
BENCHMARK(BM_UrlParse)->Unit(benchmark::kMillisecond);

// The same corpus with each base parsed once beforehand, as a program holding its base does.
void BM_UrlParsePreparsedBase(benchmark::State& state) {
  // Parallel vectors: names[i] is the text that bases[i] was parsed from. A linear search is
  // enough, as the generator draws from four bases.
  std::vector<std::string> names;
  std::vector<tavrel::url::Url> bases;
  for (const auto& entry : corpus()) {
    if (entry.base.empty() || std::find(names.begin(), names.end(), entry.base) != names.end()) {
      continue;
    }
    names.push_back(entry.base);
    bases.push_back(tavrel::url::parse(entry.base).value());
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& entry : corpus()) {
      const tavrel::url::Url* base = nullptr;
      if (!entry.base.empty()) {
        // The loop above stored each non-empty base, so the search finds it, and bases no longer
        // grows, so the pointer stays valid.
        base = &bases[std::find(names.begin(), names.end(), entry.base) - names.begin()];
      }
      const auto url = tavrel::url::parse(entry.input, base);
      if (url) bytes += url->href().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["URLs/s"] = benchmark::Counter(static_cast<double>(corpus().size()),
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UrlParsePreparsedBase)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kFlag = "--corpus_out=";
  std::vector<char*> args;
  // Takes out this program's own flag, which ReportUnrecognizedArguments would otherwise reject.
  // The program name stays in front, and the benchmarks still run after the file is written.
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
      if (!tavrel::bench::write_url_corpus(corpus(), argv[i] + std::strlen(kFlag))) {
        std::fprintf(stderr, "cannot write the corpus to %s\n", argv[i] + std::strlen(kFlag));
        return 1;
      }
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
