// Speed of the scrub and of rehydration on realistic text and on pathological inputs, with a
// closing table of the speed targets. Single-threaded, as the engine runs under the state lock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "first_copy.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "target_reporter.hpp"
#include "worst_cases.hpp"

namespace quivra_bench {
namespace {

using quivra_core::EngineConfig;
using quivra_core::vault::SessionVault;

// Rehydration benchmarks measure the work, not the callers' 1 MiB output cap.
constexpr std::size_t kNoOutputLimit = std::size_t{64} << 20;
// Scrubs in a fresh process per first-copy measurement; the median counts.
constexpr int kFirstCopyRuns = 9;

struct SizeSpec {
  const char* label;
  std::size_t bytes;
};
constexpr SizeSpec kSizes[] = {{"4KB", 4096}, {"64KB", 65'536}, {"512KB", kMaxTextBytes}};

// Every scrub reads a text it has not read just before, as every copy brings new text: distinct
// corpora of one size, together larger than a core's own caches, taken in turn. Scrubbing one
// small text over and over would keep it and every buffer of the scrub in those caches and
// compare sizes by cache level rather than by the work done.
constexpr std::size_t kRotationBytes = std::size_t{4} << 20;

// The business prose of `make_business_corpus` at either density, and the Swiss office letters
// of `make_swiss_dense_corpus`.
enum class Corpus { kTypical, kDense, kSwissDense };

std::string make_corpus(Corpus corpus, std::size_t size, std::uint64_t seed) {
  switch (corpus) {
    case Corpus::kTypical:
      return make_business_corpus(size, seed, Density::kTypical);
    case Corpus::kDense:
      return make_business_corpus(size, seed, Density::kDense);
    case Corpus::kSwissDense:
      break;
  }
  return make_swiss_dense_corpus(size, seed);
}

const std::vector<std::string>& corpora(std::size_t size, Corpus corpus) {
  static std::map<std::pair<std::size_t, Corpus>, std::vector<std::string>> cache;
  const auto key = std::make_pair(size, corpus);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::vector<std::string> texts;
    for (std::uint64_t seed = kCorpusSeed; texts.size() * size < kRotationBytes; ++seed) {
      texts.push_back(make_corpus(corpus, size, seed));
    }
    it = cache.emplace(key, std::move(texts)).first;
  }
  return it->second;
}

EngineConfig config_with(std::uint8_t mode, std::size_t gazetteer_terms) {
  EngineConfig config = EngineConfig::defaults();
  config.mode = mode;
  config.gazetteer_terms = make_gazetteer(gazetteer_terms);
  return config;
}

// `refused`: the texts are expected to be refused, and a scrub that is not is the error.
void run_sanitize(benchmark::State& state, std::span<const std::string> texts,
                  const EngineConfig& config, bool refused = false) {
  // One vault for all iterations, filled once beforehand: the same values map to the same
  // placeholders, as in a session that scrubs similar text again and again.
  SessionVault vault;
  for (const std::string& text : texts) (void)quivra_core::sanitize(text, config, vault);
  std::size_t spans = 0;
  std::size_t bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& text = texts[next];
    next = next + 1 == texts.size() ? 0 : next + 1;
    const auto outcome = quivra_core::sanitize(text, config, vault);
    if (outcome.blocked != refused) {
      state.SkipWithError(refused ? "the scrub took the text" : "the scrub refused the text");
      break;
    }
    spans = outcome.spans.size();
    bytes += text.size();
    benchmark::DoNotOptimize(outcome.sanitized_text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["spans"] = static_cast<double>(spans);
}

// A vault that knows the values of two 512 KB corpora and the reply it gets back: their scrubbed
// forms, concatenated. Every reply size is cut from the same reply and uses the same vault, so the
// sizes differ in length alone.
struct ReplyFixture {
  SessionVault vault;
  std::string reply;
};

ReplyFixture& reply_fixture() {
  static const std::unique_ptr<ReplyFixture> fixture = [] {
    auto built = std::make_unique<ReplyFixture>();
    const EngineConfig config = config_with(1, 200);
    for (std::uint64_t seed = kCorpusSeed;
         built->reply.size() < quivra_core::vault::kRehydrateOutputLimit; ++seed) {
      const std::string text = make_business_corpus(kMaxTextBytes, seed);
      const auto outcome = quivra_core::sanitize(text, config, built->vault);
      built->reply += outcome.sanitized_text.view();
    }
    return built;
  }();
  return *fixture;
}

// Rehydrates the replies in turn, for the reason the scrubs take distinct corpora in turn.
void run_rehydrate(benchmark::State& state, SessionVault& vault,
                   std::span<const std::string_view> replies) {
  std::uint64_t restored = 0;
  std::size_t bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string_view reply = replies[next];
    next = next + 1 == replies.size() ? 0 : next + 1;
    const auto outcome = vault.rehydrate_with_linkctx(reply, kNoOutputLimit);
    if (outcome.refused_shredded || outcome.output_limit_exceeded) {
      state.SkipWithError("rehydration refused the reply");
      break;
    }
    restored = outcome.restored;
    bytes += reply.size();
    benchmark::DoNotOptimize(outcome.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["restored"] = static_cast<double>(restored);
}

// The median of several first copies, each in a fresh process.
void run_first_copy(benchmark::State& state, std::string_view name) {
  for (auto _ : state) {
    std::vector<FirstCopySample> samples;
    for (int run = 0; run < kFirstCopyRuns; ++run) {
      const auto sample = measure_first_copy(name);
      if (!sample) {
        state.SkipWithError("the first-copy process failed");
        return;
      }
      samples.push_back(*sample);
    }
    const auto median = [&](auto field) {
      std::vector<double> values;
      for (const FirstCopySample& s : samples) values.push_back(s.*field);
      std::nth_element(values.begin(), values.begin() + kFirstCopyRuns / 2, values.end());
      return values[kFirstCopyRuns / 2];
    };
    state.SetIterationTime(median(&FirstCopySample::seconds));
    state.counters["peak_MB"] = median(&FirstCopySample::peak_megabytes);
    state.counters["page_faults"] = median(&FirstCopySample::page_faults);
  }
}

// A vault holding a few values of the kinds the worst cases name, for rehydration.
void fill_small_vault(SessionVault& vault) {
  const quivra_core::vault::ReservedTokens none;
  const std::pair<const char*, const char*> values[] = {{"PII", "Anna Beispiel"},
                                                        {"PERSON", "Dr. Anna Keller"},
                                                        {"IBAN", "CH93 0076 2011 6238 5295 7"},
                                                        {"EMAIL", "anna.keller@example.ch"},
                                                        {"AHV", "756.1234.5678.97"}};
  for (const auto& [kind, value] : values) {
    const std::string key = std::string(kind) + "::" + value;
    (void)vault.allocate_or_record(key, kind, value, "L2", "bench", none);
  }
}

struct Registry {
  std::vector<Target> targets;
  std::map<std::string, double> bytes_by_name;

  void sanitize_benchmarks() {
    struct Variant {
      const char* name;
      std::uint8_t mode;
      std::size_t terms;
    };
    constexpr Variant kVariants[] = {{"mode1/gaz2", 1, 2},
                                     {"mode2/gaz2", 2, 2},
                                     {"mode1/gaz200", 1, 200},
                                     {"mode2/gaz200", 2, 200}};
    for (const auto& variant : kVariants) {
      const auto config = std::make_shared<EngineConfig>(config_with(variant.mode, variant.terms));
      const std::string prefix = std::string("sanitize/") + variant.name + "/";
      register_sanitize_sizes(prefix, config, Corpus::kTypical);
      targets.push_back({Target::Kind::kMinMegabytesPerSecond, prefix + "512KB", "", 100});
      targets.push_back({Target::Kind::kMaxRatio, prefix + "512KB", prefix + "64KB", 9});
    }
    // Every paragraph packed with identifiers, and Swiss office letters with a finding every 80
    // bytes: the harder cases for the resolution and the vault.
    const auto config = std::make_shared<EngineConfig>(config_with(1, 2));
    for (const auto& [name, corpus] :
         {std::pair{"dense", Corpus::kDense}, std::pair{"swiss_dense", Corpus::kSwissDense}}) {
      const std::string prefix = std::string("sanitize/") + name + "/mode1/gaz2/";
      register_sanitize_sizes(prefix, config, corpus);
      targets.push_back({Target::Kind::kMinMegabytesPerSecond, prefix + "512KB", "", 100});
      targets.push_back({Target::Kind::kMaxRatio, prefix + "512KB", prefix + "64KB", 9});
    }
  }

  void register_sanitize_sizes(const std::string& prefix,
                               const std::shared_ptr<EngineConfig>& config, Corpus corpus) {
    for (const auto& size : kSizes) {
      const std::string name = prefix + size.label;
      const std::size_t bytes = size.bytes;
      benchmark::RegisterBenchmark(name.c_str(), [config, bytes, corpus](benchmark::State& state) {
        run_sanitize(state, corpora(bytes, corpus), *config);
      })->Unit(benchmark::kMillisecond);
      bytes_by_name[name] = static_cast<double>(bytes);
    }
  }

  void rehydrate_benchmarks() {
    constexpr SizeSpec kReplySizes[] = {{"64KB", 65'536},
                                        {"512KB", kMaxTextBytes},
                                        {"1MB", quivra_core::vault::kRehydrateOutputLimit}};
    for (const auto& size : kReplySizes) {
      const std::string name = std::string("rehydrate/") + size.label;
      const std::size_t bytes = size.bytes;
      // Built on first use so that a filtered run does not pay for it.
      benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State& state) {
        ReplyFixture& fixture = reply_fixture();
        // The whole reply, cut into consecutive pieces of this size.
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at + bytes <= fixture.reply.size(); at += bytes) {
          pieces.push_back(std::string_view(fixture.reply).substr(at, bytes));
        }
        run_rehydrate(state, fixture.vault, pieces);
      })->Unit(benchmark::kMillisecond);
      bytes_by_name[name] = static_cast<double>(bytes);
    }
    targets.push_back({Target::Kind::kMinMegabytesPerSecond, "rehydrate/1MB", "", 200});
    targets.push_back({Target::Kind::kMaxRatio, "rehydrate/512KB", "rehydrate/64KB", 9});
  }

  void worst_case_benchmarks() {
    auto cases = std::make_shared<std::vector<WorstCase>>(make_worst_cases());
    for (std::size_t i = 0; i < cases->size(); ++i) {
      const WorstCase& worst = (*cases)[i];
      const std::string scrub = std::string("worst/sanitize/") + std::string(worst.name);
      const auto config = std::make_shared<EngineConfig>(worst_case_config(worst));
      benchmark::RegisterBenchmark(scrub.c_str(),
                                   [cases, i, config](benchmark::State& state) {
                                     const WorstCase& c = (*cases)[i];
                                     run_sanitize(state, std::span(&c.text, 1), *config, c.refused);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
      const std::string back = std::string("worst/rehydrate/") + std::string(worst.name);
      benchmark::RegisterBenchmark(back.c_str(),
                                   [cases, i](benchmark::State& state) {
                                     SessionVault vault;
                                     fill_small_vault(vault);
                                     const std::string_view reply = (*cases)[i].text;
                                     run_rehydrate(state, vault, std::span(&reply, 1));
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
      for (const auto& name : {scrub, back}) {
        bytes_by_name[name] = static_cast<double>(worst.text.size());
        targets.push_back({Target::Kind::kMaxMilliseconds, name, "", worst.warm_ms});
      }
      if (worst.first_copy) first_copy_benchmark(worst);
    }
  }

  void first_copy_benchmark(const WorstCase& worst) {
    const std::string name = std::string("worst/first_copy/") + std::string(worst.name);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [case_name = std::string(worst.name)](benchmark::State& state) {
                                   run_first_copy(state, case_name);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    bytes_by_name[name] = static_cast<double>(worst.text.size());
    if (worst.cold_ms > 0) {
      targets.push_back({Target::Kind::kMaxMilliseconds, name, "", worst.cold_ms});
    }
    if (worst.peak_megabytes > 0) {
      targets.push_back({Target::Kind::kMaxCounter, name, "peak_MB", worst.peak_megabytes});
    }
  }
};

}  // namespace
}  // namespace quivra_bench

int main(int argc, char** argv) {
  if (argc == 3 && argv[1] == quivra_bench::kFirstCopySwitch) {
    return quivra_bench::report_first_copy(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quivra_bench::Registry registry;
  registry.sanitize_benchmarks();
  registry.rehydrate_benchmarks();
  registry.worst_case_benchmarks();
  quivra_bench::TargetReporter reporter(std::move(registry.targets),
                                        std::move(registry.bytes_by_name));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
