// Prints one digest line per scrub and rehydration of the benchmark material, so that a change
// meant only to make the engine faster can be checked to change no output: run it before and
// after and compare the two listings.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "corpus.hpp"
#include "first_copy.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "worst_cases.hpp"

namespace {

using quivra_bench::Density;
using quivra_core::EngineConfig;
using quivra_core::vault::SessionVault;

// FNV-1a, 64 bits: enough to tell outputs apart, not a security measure.
class Digest {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100'0000'01B3ULL;
    }
    add_number(bytes.size());
  }
  void add_number(std::uint64_t n) { add_raw(std::string_view(reinterpret_cast<char*>(&n), 8)); }
  [[nodiscard]] std::uint64_t value() const { return hash_; }

 private:
  void add_raw(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100'0000'01B3ULL;
    }
  }
  std::uint64_t hash_ = 0xCBF2'9CE4'8422'2325ULL;
};

void report(const std::string& name, const std::string& text, const EngineConfig& config) {
  SessionVault vault;
  const auto outcome = quivra_core::sanitize(text, config, vault);
  Digest scrub;
  scrub.add(outcome.sanitized_text.view());
  for (const auto& span : outcome.spans) {
    scrub.add(span.placeholder);
    scrub.add(span.kind());
    scrub.add(span.layer());
    scrub.add(span.validator());
    scrub.add_number(span.start);
    scrub.add_number(span.end);
  }
  for (const auto& statute : outcome.kept_statutes) scrub.add(statute);
  scrub.add(outcome.block_reason.value_or("-"));
  scrub.add_number(outcome.invisible_chars_stripped);
  scrub.add_number(outcome.blocked ? 1 : 0);

  const auto rehydrated = vault.rehydrate_with_linkctx(outcome.sanitized_text.view());
  Digest back;
  back.add(rehydrated.text.view());
  back.add_number(rehydrated.restored);
  back.add_number(rehydrated.withheld_in_links);
  back.add_number(rehydrated.output_limit_exceeded ? 1 : 0);
  std::printf("%-48s spans %6zu  scrub %016llx  rehydrate %016llx\n", name.c_str(),
              outcome.spans.size(), static_cast<unsigned long long>(scrub.value()),
              static_cast<unsigned long long>(back.value()));
}

EngineConfig config_with(std::uint8_t mode, std::size_t terms) {
  EngineConfig config = EngineConfig::defaults();
  config.mode = mode;
  config.gazetteer_terms = quivra_bench::make_gazetteer(terms);
  return config;
}

// Upper-cases ASCII letters and turns every fifth space into a line break and a tab, so that
// case folding and white-space handling are exercised too.
std::string shouted(std::string text) {
  std::size_t spaces = 0;
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c == ' ' && ++spaces % 5 == 0) c = '\n';
    if (c == ' ' && spaces % 7 == 0) c = '\t';
  }
  return text;
}

// The text with one of the words that make a mode-2 scrub refuse it, or a near miss, spelled with
// odd case and white space, in its middle.
std::string with_record_word(const std::string& text, std::uint64_t seed) {
  constexpr std::string_view kInserts[] = {" Art.\u00A0 47\n BankG ",
                                           " die DIAGNOSE: ",
                                           " diagnosed ",
                                           " DOSSIER\t\tM\u00C9DICAL ",
                                           " \u039F\u0394\u039F\u03A3 Strafbefehle ",
                                           " Sozial hilfe ",
                                           " Art.  321 \r\nAbs. "};
  std::string out = text.substr(0, text.size() / 2);
  out += kInserts[(seed + text.size() / 4096) % std::size(kInserts)];
  out += text.substr(text.size() / 2);
  return out;
}

}  // namespace

int main() {
  constexpr std::size_t kSizes[] = {4096, 65'536, quivra_bench::kMaxTextBytes};
  struct Corpus {
    const char* name;
    std::string (*make)(std::size_t size, std::uint64_t seed);
  };
  const Corpus corpora[] = {
      {"typical",
       [](std::size_t size, std::uint64_t seed) {
         return quivra_bench::make_business_corpus(size, seed, Density::kTypical);
       }},
      {"dense",
       [](std::size_t size, std::uint64_t seed) {
         return quivra_bench::make_business_corpus(size, seed, Density::kDense);
       }},
      {"swiss_dense", quivra_bench::make_swiss_dense_corpus},
  };
  for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    for (const std::size_t terms : {2, 200}) {
      const EngineConfig config = config_with(mode, terms);
      const std::string prefix = "mode" + std::to_string(mode) + "/gaz" + std::to_string(terms);
      for (const Corpus& corpus : corpora) {
        for (const std::size_t size : kSizes) {
          for (std::uint64_t seed = 0; seed < 3; ++seed) {
            const std::string text = corpus.make(size, quivra_bench::kCorpusSeed + seed);
            const std::string name = prefix + "/" + corpus.name + "/" + std::to_string(size) +
                                     "/seed" + std::to_string(seed);
            report(name, text, config);
            report(name + "/shouted", shouted(text), config);
            report(name + "/record", with_record_word(text, seed), config);
          }
        }
      }
    }
  }
  const EngineConfig small = config_with(2, 2);
  const EngineConfig large = config_with(2, 200);
  for (const auto& worst : quivra_bench::make_worst_cases()) {
    // First-copy cases are scrubbed as their benchmark scrubs them; the others in mode 2.
    const EngineConfig& config = worst.first_copy        ? quivra_bench::worst_case_config(worst)
                                 : worst.large_gazetteer ? large
                                                         : small;
    report("worst/" + std::string(worst.name), worst.text, config);
  }
  return 0;
}
