// find_grants for a Local and a Remote request beside a bare ordered-map lookup of the same
// identifier, in one run; prints the time per check and the ratios to the bare lookup.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "policy/build.h"

namespace {

using tavrel::policy::CommandGrant;
using tavrel::policy::PermissionPolicy;

constexpr std::string_view kIdentifier = "plugin:window|title";

struct Fixture {
  Fixture() {
    auto service = tavrel::url::parse("https://tavrel.school.example/");
    auto page = tavrel::url::parse("https://other.school.example/roll/today?class=3");
    if (!service || !page) std::abort();
    policy = tavrel::policy::build_policy(*service).value();
    remote = tavrel::policy::RequestRemote{*page};
    bare = std::map<std::string, std::vector<CommandGrant>, std::less<>>(policy->allowed().begin(),
                                                                         policy->allowed().end());
  }
  std::shared_ptr<const PermissionPolicy> policy;
  tavrel::policy::RequestOrigin remote;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> bare;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BareMapFind(benchmark::State& state) {
  const auto& bare = fixture().bare;
  for (auto _ : state) {
    auto it = bare.find(kIdentifier);
    benchmark::DoNotOptimize(it);
  }
}

void FindGrantsLocal(benchmark::State& state) {
  const auto& policy = *fixture().policy;
  const tavrel::policy::RequestOrigin local = tavrel::policy::RequestLocal{};
  for (auto _ : state) {
    auto grants = policy.find_grants(kIdentifier, "main", "main", local);
    benchmark::DoNotOptimize(grants);
  }
}

void FindGrantsRemote(benchmark::State& state) {
  const auto& policy = *fixture().policy;
  const auto& remote = fixture().remote;
  for (auto _ : state) {
    auto grants = policy.find_grants(kIdentifier, "main", "main", remote);
    benchmark::DoNotOptimize(grants);
  }
}

BENCHMARK(BareMapFind);
BENCHMARK(FindGrantsLocal);
BENCHMARK(FindGrantsRemote);

// Keeps the ns per iteration of each benchmark so that the ratios can be printed at the end; with
// --benchmark_repetitions the median of the repetitions is used.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_[name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        last_[name] = run.GetAdjustedRealTime();
      }
    }
  }
  double ns(const std::string& name) const {
    if (auto it = median_.find(name); it != median_.end()) return it->second;
    auto it = last_.find(name);
    return it == last_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> median_;
  std::map<std::string, double> last_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.ns("BareMapFind");
  const double local = reporter.ns("FindGrantsLocal");
  const double remote = reporter.ns("FindGrantsRemote");
  if (bare > 0) {
    std::printf("bare map find:      %8.1f ns per check\n", bare);
    std::printf("find_grants Local:  %8.1f ns per check, %5.2fx bare (target within 3x)\n", local,
                local / bare);
    std::printf("find_grants Remote: %8.1f ns per check, %5.2fx bare (target within 10x)\n", remote,
                remote / bare);
  }
  benchmark::Shutdown();
  return 0;
}
