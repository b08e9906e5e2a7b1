#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Deterministic test material for the benchmarks and fuzz seeds: realistic business prose and
// identifiers with valid check digits, the same bytes on every machine and every run.
namespace quivra_bench {

inline constexpr std::uint64_t kCorpusSeed = 0x5157'4956'5241'2024ULL;

// Small fixed-seed generator (splitmix64); never seeded from the environment.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  [[nodiscard]] std::uint64_t next();
  // Uniform in [0, bound); bound > 0.
  [[nodiscard]] std::uint32_t below(std::uint32_t bound);
  [[nodiscard]] char digit() { return static_cast<char>('0' + below(10)); }

 private:
  std::uint64_t state_;
};

// Copies `tmpl` to `out`, each "{NAME}" in it replaced by what `append_value(NAME, out)` writes.
template <typename AppendValue>
void fill_template(std::string_view tmpl, std::string& out, AppendValue&& append_value) {
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const std::size_t open = tmpl.find('{', pos);
    if (open == std::string_view::npos) {
      out += tmpl.substr(pos);
      return;
    }
    const std::size_t close = tmpl.find('}', open);
    out += tmpl.substr(pos, open - pos);
    append_value(tmpl.substr(open + 1, close - open - 1), out);
    pos = close + 1;
  }
}

// Swiss social-insurance number with a valid EAN-13 check digit: "756.1234.5678.97".
[[nodiscard]] std::string make_ahv(Rng& rng);
// Swiss IBAN with valid MOD-97 check digits, grouped by four: "CH93 0076 2011 6238 5295 7".
[[nodiscard]] std::string make_iban_ch(Rng& rng);
// German IBAN (22 characters) with valid check digits, grouped by four.
[[nodiscard]] std::string make_iban_de(Rng& rng);
// Swiss company number with a valid mod-11 check digit: "CHE-123.456.788".
[[nodiscard]] std::string make_uid(Rng& rng);
// 16-digit Visa or Mastercard number passing Luhn, grouped by four.
[[nodiscard]] std::string make_card(Rng& rng);
// A phone number in one of the Swiss or neighbouring international formats.
[[nodiscard]] std::string make_phone(Rng& rng);
// An armoured private-key block with a base64 body.
[[nodiscard]] std::string make_private_key(Rng& rng);

// `count` distinct organisation and project names, the same list for the same count.
[[nodiscard]] std::vector<std::string> make_gazetteer(std::size_t count);

// How many findings a corpus holds: typical business prose (about one in three paragraphs is
// packed with identifiers, the rest is running text with a finding here and there), or dense
// (every paragraph packed), the harder case for the resolution and the vault.
enum class Density { kTypical, kDense };

// Business prose in German, French and English of exactly `size` bytes (valid UTF-8): titled and
// saluted persons, addresses, e-mail addresses, phones, AHV, IBAN, UID, cards, API keys, a
// private key, amounts, dates, statute citations, Markdown links and organisation names taken from
// `make_gazetteer(200)`. Free of the words that make a mode-2 scrub refuse the text.
[[nodiscard]] std::string make_business_corpus(std::size_t size, std::uint64_t seed = kCorpusSeed,
                                               Density density = Density::kTypical);

// German correspondence of a Swiss office, of exactly `size` bytes (valid UTF-8), dense with
// findings: about one every 80 bytes, among them titled persons, salutations before a surname or a
// full name, AHV, UID, IBAN, cards, +41 phones, e-mail addresses, API keys, dates and amounts.
[[nodiscard]] std::string make_swiss_dense_corpus(std::size_t size,
                                                  std::uint64_t seed = kCorpusSeed);

// Running prose of exactly `size` bytes (valid UTF-8) in a script other than Latin, without any
// finding: Greek and Cyrillic with their capitals (the Greek capital sigma among them), Chinese
// without spaces between words.
enum class Script { kGreek, kCyrillic, kChinese };
[[nodiscard]] std::string make_prose(Script script, std::size_t size,
                                     std::uint64_t seed = kCorpusSeed);

}  // namespace quivra_bench
