// Speed of the built-in Tier 2 recogniser on business prose and on inputs made to defeat it, at
// 64 KB and at the clipboard cap, with a closing table of the speed targets. Single-threaded, as
// the watcher and the socket run it under the state lock.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "target_reporter.hpp"
#include "tiers/audit_content.hpp"
#include "tiers/builtin_ner.hpp"
#include "worst_cases.hpp"

namespace quivra_bench {
namespace {

constexpr double kMaxMilliseconds = 100;
constexpr double kMaxRatio = 9;

struct Input {
  const char* name;
  // Builds the input of `size` bytes.
  std::string (*make)(std::size_t size);
};

std::string ampersands_before_holding(std::size_t size) {
  std::string unit = "Muster ";
  for (int i = 0; i < 400; ++i) unit += "& ";
  unit += "Muster Holding ";
  return repeat_to(unit, size);
}

std::string one_capitalised_word(std::size_t size) {
  return "M" + std::string(size - 1, 'x');
}

const Input kInputs[] = {
    {"corpus", [](std::size_t size) { return make_business_corpus(size); }},
    {"muster_ag", [](std::size_t size) { return repeat_to("Muster AG ", size); }},
    {"a_an", [](std::size_t size) { return repeat_to("a an ", size); }},
    {"herr_dr_hans", [](std::size_t size) { return repeat_to("Herr Dr. Hans ", size); }},
    {"ampersands_before_holding", ampersands_before_holding},
    {"rue", [](std::size_t size) { return repeat_to("Rue ", size); }},
    {"dossier_nr", [](std::size_t size) { return repeat_to("Dossier-Nr. ", size); }},
    {"one_capitalised_word", one_capitalised_word},
};

void run_recogniser(benchmark::State& state, const std::string& text) {
  // One untimed call first: the first calls of a process take their memory fresh from the system,
  // and with a few iterations of a large input those page faults would be most of the measure.
  benchmark::DoNotOptimize(quivra_desktop_lib::tiers::extract_tier2_builtin_ner(text).data());
  std::size_t spans = 0;
  for (auto _ : state) {
    const auto found = quivra_desktop_lib::tiers::extract_tier2_builtin_ner(text);
    spans = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["spans"] = static_cast<double>(spans);
}

// A model's answer is hostile: the audit reader must cut braces and quotes that never close in
// one pass. 256 KiB is the most a reply can bring.
void run_audit_reader(benchmark::State& state, const std::string& content) {
  const std::string text = "Hans Muster met Hans Muster.";
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quivra_desktop_lib::tiers::read_audit_content(text, content, "T3", "Local LLM (m)"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

}  // namespace
}  // namespace quivra_bench

int main(int argc, char** argv) {
  using namespace quivra_bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<Target> targets;
  std::map<std::string, double> bytes_by_name;
  for (const Input& input : kInputs) {
    const std::string prefix = std::string("builtin_ner/") + input.name + "/";
    for (const auto& [label, size] :
         {std::pair{"64KB", std::size_t{65'536}}, std::pair{"512KB", kMaxTextBytes}}) {
      const std::string name = prefix + label;
      auto text = std::make_shared<std::string>(input.make(size));
      benchmark::RegisterBenchmark(name.c_str(), [text](benchmark::State& state) {
        run_recogniser(state, *text);
      })->Unit(benchmark::kMillisecond);
      bytes_by_name[name] = static_cast<double>(size);
    }
    targets.push_back({Target::Kind::kMaxMilliseconds, prefix + "512KB", "", kMaxMilliseconds});
    targets.push_back({Target::Kind::kMaxRatio, prefix + "512KB", prefix + "64KB", kMaxRatio});
  }
  constexpr std::size_t kMaxReplyBytes = 262'144;
  for (const auto& [name, content] :
       {std::pair{"audit_reader/open_braces", std::string(kMaxReplyBytes, '{')},
        std::pair{"audit_reader/quotes", "{" + std::string(kMaxReplyBytes - 1, '"')}}) {
    auto shared = std::make_shared<std::string>(content);
    benchmark::RegisterBenchmark(name, [shared](benchmark::State& state) {
      run_audit_reader(state, *shared);
    })->Unit(benchmark::kMillisecond);
    bytes_by_name[name] = static_cast<double>(kMaxReplyBytes);
  }
  TargetReporter reporter(std::move(targets), std::move(bytes_by_name));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
