// find_grants for a Local and a Remote request beside a bare ordered-map lookup of the same
// identifier, in one run; prints the time per check of every repetition for scripts/bench.sh's
// table.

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

// Keeps the CPU ns per iteration (the work itself, whatever else the machine runs) of every
// repetition of each benchmark, in the order they ran, so
// that each repetition of find_grants can be set beside the bare lookup's repetition of the same
// index (with --benchmark_enable_random_interleaving they ran close together).
class RoundsReporter : public benchmark::ConsoleReporter {
 public:
  RoundsReporter() : ConsoleReporter(OO_Tabular) {}  // no colours: scripts read the output
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        rounds_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      }
    }
  }
  const std::vector<double>& rounds(const std::string& name) { return rounds_[name]; }

 private:
  std::map<std::string, std::vector<double>> rounds_;
};

std::string joined(const std::vector<double>& values) {
  std::string out;
  for (double v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

}  // namespace

// Besides the console table, one line per figure for scripts/bench.sh's table:
// RESULT <figure> <unit> <rounds> <reference> <reference rounds> <target> (bench/result_table.py).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RoundsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string bare = joined(reporter.rounds("BareMapFind"));
  std::printf("RESULT\tfind_grants, Local page\tns\t%s\tbare map lookup\t%s\t<=2\n",
              joined(reporter.rounds("FindGrantsLocal")).c_str(), bare.c_str());
  std::printf("RESULT\tfind_grants, Remote page\tns\t%s\tbare map lookup\t%s\t<=5\n",
              joined(reporter.rounds("FindGrantsRemote")).c_str(), bare.c_str());
  benchmark::Shutdown();
  return 0;
}
