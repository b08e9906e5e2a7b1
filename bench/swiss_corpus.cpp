#include <array>
#include <string_view>

#include "corpus.hpp"

namespace quivra_bench {
namespace {

template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& items) {
  return items[rng.below(static_cast<std::uint32_t>(N))];
}

void append_digits(Rng& rng, std::size_t count, std::string& out) {
  for (std::size_t i = 0; i < count; ++i) out.push_back(rng.digit());
}

void append_two(unsigned value, std::string& out) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

struct Person {
  std::string_view first;
  std::string_view last;
  // The names as an e-mail address spells them.
  std::string_view first_ascii;
  std::string_view last_ascii;
  bool female;
};

constexpr std::array<Person, 24> kPeople = {{
    {"Marco", "Keller", "marco", "keller", false},
    {"Beatrice", "Schönenberger", "beatrice", "schoenenberger", true},
    {"Jürg", "Müller", "juerg", "mueller", false},
    {"Sandra", "Gerber", "sandra", "gerber", true},
    {"Urs", "Baumann", "urs", "baumann", false},
    {"Claudia", "Meier", "claudia", "meier", true},
    {"Reto", "Zürcher", "reto", "zuercher", false},
    {"Nicole", "Fischer", "nicole", "fischer", true},
    {"Thomas", "Brunner", "thomas", "brunner", false},
    {"Monika", "Frei", "monika", "frei", true},
    {"Peter", "Steiner", "peter", "steiner", false},
    {"Barbara", "Lüthi", "barbara", "luethi", true},
    {"Lukas", "Bühler", "lukas", "buehler", false},
    {"Sabine", "Wyss", "sabine", "wyss", true},
    {"Martin", "Graf", "martin", "graf", false},
    {"Regula", "Zimmermann", "regula", "zimmermann", true},
    {"Andreas", "Moser", "andreas", "moser", false},
    {"Esther", "Frey", "esther", "frey", true},
    {"Matthias", "Kälin", "matthias", "kaelin", false},
    {"Franziska", "Suter", "franziska", "suter", true},
    {"Christoph", "Hess", "christoph", "hess", false},
    {"Daniela", "Bachmann", "daniela", "bachmann", true},
    {"Stefan", "Weber", "stefan", "weber", false},
    {"Ursula", "Egli", "ursula", "egli", true},
}};

constexpr std::array<std::string_view, 6> kTitles = {"Dr. ",      "Prof. Dr. ", "Dr. med. ",
                                                     "Dr. iur. ", "Prof. ",     "RA "};
constexpr std::array<std::string_view, 4> kMailDomains = {"kanzlei-keller.ch", "treuhand-zug.ch",
                                                          "beispiel-ag.ch", "bluewin.ch"};
constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Sentences of Swiss office correspondence. Each {NAME} hole is filled by `Writer::fill`: TP a
// titled person, SAL a salutation and surname of the last person named, FULL a salutation and
// full name of a new person, DEAR the opening of a letter to a new person by full name.
constexpr std::array<std::string_view, 21> kSentences = {
    "{DEAR}, besten Dank für Ihr Schreiben vom {DATE}. ",
    "Wie telefonisch besprochen, bestätigen wir Ihnen die Zahlung von {AMOUNT}. ",
    "Bitte überweisen Sie den Betrag bis {DATE} auf das Konto {IBAN}. ",
    "{TP} (AHV-Nr. {AHV}) tritt die Stelle am {DATE} an. ",
    "Für Rückfragen steht Ihnen {SAL} unter {PHONE} oder {EMAIL} zur Verfügung. ",
    "Die Kreditkarte {CARD} wurde am {DATE} mit {AMOUNT} belastet. ",
    "Die Gesellschaft ist unter der UID {UID} im Handelsregister eingetragen. ",
    "Der Zugang zur Schnittstelle erfolgt mit dem Schlüssel {APIKEY}. ",
    "{FULL} hat am {DATE} angerufen und bittet um Rückruf. ",
    "Gemäss Vereinbarung mit {TP} beträgt das Honorar {AMOUNT} zuzüglich MWST. ",
    "{FULL} (AHV {AHV}) erhält den Lohn monatlich auf das Konto {IBAN}. ",
    "Die Kopie des Vertrags geht an {EMAIL}. ",
    "Das Mandat wird weiterhin von {TP} betreut. ",
    "{SAL} ist ab {DATE} wieder im Büro erreichbar, Telefon {PHONE}. ",
    "Die Rechnung über {AMOUNT} ist innert 30 Tagen zahlbar. ",
    "Die Rückerstattung erfolgt auf die Karte {CARD}. ",
    "Der Auftraggeber mit UID {UID} hat die Offerte am {DATE} unterzeichnet. ",
    "Mit freundlichen Grüssen, {TP}, {EMAIL}, {PHONE}. ",
    "Der neue Zugangsschlüssel {APIKEY} ersetzt den bisherigen ab {DATE}. ",
    "{DEAR}, anbei erhalten Sie die Abrechnung per {DATE}. ",
    "Die Zahlung von {AMOUNT} ging am {DATE} auf dem Konto {IBAN} ein. ",
};

// Sentences without a finding, between the others.
constexpr std::array<std::string_view, 5> kPlainSentences = {
    "Wir danken Ihnen für die angenehme Zusammenarbeit im vergangenen Jahr. ",
    "Die Unterlagen liegen vollständig vor und wurden geprüft. ",
    "Bei Fragen stehen wir Ihnen jederzeit gerne zur Verfügung. ",
    "Die Frist für die Einreichung der Steuererklärung wurde verlängert. ",
    "Das Protokoll der letzten Sitzung finden Sie in der Beilage. ",
};

// Percent of sentences without a finding: with the others this gives one every 80 bytes.
constexpr std::uint32_t kPlainPercent = 53;

class Writer {
 public:
  explicit Writer(std::uint64_t seed) : rng_(seed) {}

  void fill(std::string_view tmpl, std::string& out) {
    fill_template(tmpl, out,
                  [this](std::string_view name, std::string& to) { append_value(name, to); });
  }

  Rng& rng() { return rng_; }

 private:
  void append_value(std::string_view name, std::string& out) {
    if (name == "TP") {
      person_ = &kPeople[rng_.below(kPeople.size())];
      out += pick(rng_, kTitles);
      append_full_name(out);
    } else if (name == "FULL") {
      person_ = &kPeople[rng_.below(kPeople.size())];
      append_salutation(out);
      append_full_name(out);
    } else if (name == "DEAR") {
      person_ = &kPeople[rng_.below(kPeople.size())];
      out += person_->female ? "Sehr geehrte Frau " : "Sehr geehrter Herr ";
      append_full_name(out);
    } else if (name == "SAL") {
      append_salutation(out);
      out += person_->last;
    } else if (name == "EMAIL") {
      out += person_->first_ascii;
      out += '.';
      out += person_->last_ascii;
      out += '@';
      out += pick(rng_, kMailDomains);
    } else if (name == "PHONE") {
      append_phone(out);
    } else if (name == "AHV") {
      out += make_ahv(rng_);
    } else if (name == "IBAN") {
      out += make_iban_ch(rng_);
    } else if (name == "UID") {
      out += make_uid(rng_);
    } else if (name == "CARD") {
      out += make_card(rng_);
    } else if (name == "AMOUNT") {
      append_amount(out);
    } else if (name == "DATE") {
      append_date(out);
    } else if (name == "APIKEY") {
      append_api_key(out);
    }
  }

  void append_full_name(std::string& out) {
    out += person_->first;
    out += ' ';
    out += person_->last;
  }

  void append_salutation(std::string& out) {
    if (rng_.below(4) == 0) {
      out += person_->female ? "Fr. " : "Hr. ";
    } else {
      out += person_->female ? "Frau " : "Herr ";
    }
  }

  void append_phone(std::string& out) {
    static constexpr std::array<std::string_view, 5> kAreas = {"44", "31", "61", "79", "78"};
    out += "+41 ";
    out += pick(rng_, kAreas);
    out += ' ';
    append_digits(rng_, 3, out);
    out += ' ';
    append_digits(rng_, 2, out);
    out += ' ';
    append_digits(rng_, 2, out);
  }

  void append_amount(std::string& out) {
    static constexpr std::array<std::string_view, 3> kMarkers = {"CHF ", "CHF ", "Fr. "};
    out += pick(rng_, kMarkers);
    out += std::to_string(rng_.below(900) + 1);
    out += '\'';
    append_digits(rng_, 3, out);
    out += rng_.below(2) == 0 ? ".–" : ".00";
  }

  void append_date(std::string& out) {
    const unsigned day = rng_.below(28) + 1;
    const unsigned month = rng_.below(12) + 1;
    const unsigned year = 2019 + rng_.below(7);
    if (rng_.below(4) == 0) {
      out += std::to_string(year);
      out += '-';
      append_two(month, out);
      out += '-';
      append_two(day, out);
      return;
    }
    append_two(day, out);
    out += '.';
    append_two(month, out);
    out += '.';
    out += std::to_string(year);
  }

  void append_api_key(std::string& out) {
    static constexpr std::array<std::string_view, 4> kPrefixes = {"sk-proj-", "sk_live_",
                                                                  "sk-ant-api03-", "github_pat_"};
    out += pick(rng_, kPrefixes);
    for (int i = 0; i < 32; ++i) out.push_back(kAlnum[rng_.below(kAlnum.size())]);
  }

  Rng rng_;
  const Person* person_ = &kPeople[0];
};

}  // namespace

std::string make_swiss_dense_corpus(std::size_t size, std::uint64_t seed) {
  Writer writer(seed);
  std::string out;
  out.reserve(size);
  std::string paragraph;
  while (true) {
    paragraph.clear();
    const std::uint32_t sentences = 3 + writer.rng().below(4);
    for (std::uint32_t i = 0; i < sentences; ++i) {
      const bool plain = writer.rng().below(100) < kPlainPercent;
      writer.fill(plain ? pick(writer.rng(), kPlainSentences) : pick(writer.rng(), kSentences),
                  paragraph);
    }
    paragraph.back() = '\n';
    paragraph += '\n';
    if (out.size() + paragraph.size() > size) break;
    out += paragraph;
  }
  // Sentences without findings up to the size, then spaces: valid UTF-8 of the exact length.
  for (const std::string_view sentence : kPlainSentences) {
    if (out.size() + sentence.size() > size) break;
    out += sentence;
  }
  out.append(size - out.size(), ' ');
  return out;
}

}  // namespace quivra_bench
