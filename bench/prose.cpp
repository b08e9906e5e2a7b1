#include <array>
#include <string_view>

#include "corpus.hpp"

namespace quivra_bench {
namespace {

// One script's words: sentence openers (capitalised where the script has case), words in running
// text, a few written in capitals, and how words and sentences are joined.
struct Vocabulary {
  std::array<std::string_view, 8> openers;
  std::array<std::string_view, 24> words;
  std::array<std::string_view, 4> capitals;
  std::string_view word_gap;
  std::string_view comma;
  std::string_view full_stop;
};

constexpr Vocabulary kGreek = {
    {"Σύμφωνα", "Στην", "Σήμερα", "Η", "Ο", "Όπως", "Μετά", "Για"},
    {"και",     "της",       "εταιρεία", "σύμβαση",   "πελάτης",    "λογαριασμός",
     "πληρωμή", "συνάντηση", "έγγραφο",  "διεύθυνση", "ημερομηνία", "λόγος",
     "μας",     "στις",      "αίτηση",   "υπηρεσίας", "νόμος",      "τους",
     "από",     "προσφορά",  "έργου",    "τράπεζας",  "όπως",       "ενημέρωση"},
    {"ΟΔΟΣ", "ΣΥΜΒΑΣΗ", "ΑΘΗΝΑ", "ΕΠΕΙΓΟΝ"},
    " ",
    ",",
    ". "};

constexpr Vocabulary kCyrillic = {
    {"Согласно", "В", "Сегодня", "Компания", "После", "Для", "Наш", "Как"},
    {"и",           "договор", "компания", "клиент", "оплата",      "счёт",   "встреча", "документ",
     "адрес",       "дата",    "по",       "заявка", "услуги",      "закон",  "их",      "от",
     "предложение", "проекта", "банка",    "как",    "уведомление", "отдела", "срок",    "подписи"},
    {"ДОГОВОР", "МОСКВА", "СРОЧНО", "ООО"},
    " ",
    ",",
    ". "};

// Chinese runs its words together and uses full-width punctuation.
constexpr Vocabulary kChinese = {{"根据", "我们", "今天", "公司", "之后", "为了", "关于", "如果"},
                                 {"合同", "客户", "付款", "会议", "文件", "地址", "日期", "的",
                                  "了",   "和",   "是",   "在",   "有",   "这",   "项目", "银行",
                                  "账户", "服务", "申请", "法律", "部门", "通知", "期限", "签字"},
                                 {"北京", "上海", "紧急", "有限公司"},
                                 "",
                                 "，",
                                 "。"};

const Vocabulary& vocabulary_of(Script script) {
  switch (script) {
    case Script::kGreek:
      return kGreek;
    case Script::kCyrillic:
      return kCyrillic;
    case Script::kChinese:
      break;
  }
  return kChinese;
}

template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& items) {
  return items[rng.below(static_cast<std::uint32_t>(N))];
}

void append_sentence(Rng& rng, const Vocabulary& v, std::string& out) {
  out += pick(rng, v.openers);
  const std::uint32_t words = 6 + rng.below(10);
  for (std::uint32_t i = 0; i < words; ++i) {
    if (i > 0 && rng.below(7) == 0) out += v.comma;
    out += v.word_gap;
    out += rng.below(12) == 0 ? pick(rng, v.capitals) : pick(rng, v.words);
  }
  out += v.full_stop;
}

}  // namespace

std::string make_prose(Script script, std::size_t size, std::uint64_t seed) {
  const Vocabulary& v = vocabulary_of(script);
  Rng rng(seed);
  std::string out;
  out.reserve(size + 256);
  std::string paragraph;
  while (true) {
    paragraph.clear();
    const std::uint32_t sentences = 3 + rng.below(4);
    for (std::uint32_t i = 0; i < sentences; ++i) append_sentence(rng, v, paragraph);
    paragraph += "\n\n";
    if (out.size() + paragraph.size() > size) break;
    out += paragraph;
  }
  // Spaces up to the size, so the text stays valid UTF-8 of the exact length.
  out.append(size - out.size(), ' ');
  return out;
}

}  // namespace quivra_bench
