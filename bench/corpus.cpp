#include "corpus.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

namespace quivra_bench {

std::uint64_t Rng::next() {
  state_ += 0x9E37'79B9'7F4A'7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBULL;
  return z ^ (z >> 31);
}

std::uint32_t Rng::below(std::uint32_t bound) {
  return static_cast<std::uint32_t>(next() % bound);
}

namespace {

template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& items) {
  return items[rng.below(static_cast<std::uint32_t>(N))];
}

std::string digits(Rng& rng, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(rng.digit());
  return out;
}

// Joins pieces; also keeps GCC 12 from a false -Wrestrict on "literal" + std::string.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const auto piece : pieces) out += piece;
  return out;
}

std::string group_by_four(std::string_view compact) {
  std::string out;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    out.push_back(compact[i]);
  }
  return out;
}

// ISO 7064 MOD 97-10 check digits for a country code and an all-digit account part.
std::string iban_with_check(std::string_view country, std::string_view bban) {
  std::string rearranged(bban);
  rearranged += country;
  rearranged += "00";
  unsigned remainder = 0;
  for (char c : rearranged) {
    if (c >= 'A' && c <= 'Z') {
      remainder = (remainder * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
    } else {
      remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
    }
  }
  const unsigned check = 98 - remainder;
  std::string compact(country);
  compact.push_back(static_cast<char>('0' + check / 10));
  compact.push_back(static_cast<char>('0' + check % 10));
  compact += bban;
  return group_by_four(compact);
}

std::string luhn_complete(std::string body) {
  // The check digit makes the doubled-every-second-from-the-right sum divisible by 10.
  unsigned sum = 0;
  bool double_it = true;
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    unsigned d = static_cast<unsigned>(*it - '0');
    if (double_it) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    double_it = !double_it;
  }
  body.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
  return body;
}

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_from(Rng& rng, std::string_view alphabet, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(alphabet[rng.below(static_cast<std::uint32_t>(alphabet.size()))]);
  }
  return out;
}

}  // namespace

std::string make_ahv(Rng& rng) {
  const std::string number = cat({"756", digits(rng, 9)});
  unsigned sum = 0;
  for (std::size_t i = 0; i < number.size(); ++i) {
    sum += static_cast<unsigned>(number[i] - '0') * (i % 2 == 0 ? 1 : 3);
  }
  const std::string full = number + static_cast<char>('0' + (10 - sum % 10) % 10);
  const std::string_view v = full;
  return cat({v.substr(0, 3), ".", v.substr(3, 4), ".", v.substr(7, 4), ".", v.substr(11, 2)});
}

std::string make_iban_ch(Rng& rng) {
  static constexpr std::array<std::string_view, 5> kClearing = {"00762", "00700", "00235", "09000",
                                                                "08390"};
  return iban_with_check("CH", cat({pick(rng, kClearing), digits(rng, 12)}));
}

std::string make_iban_de(Rng& rng) {
  return iban_with_check("DE", digits(rng, 18));
}

std::string make_uid(Rng& rng) {
  static constexpr std::array<unsigned, 8> kWeights = {5, 4, 3, 2, 7, 6, 5, 4};
  while (true) {
    const std::string body = digits(rng, 8);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 8; ++i) sum += static_cast<unsigned>(body[i] - '0') * kWeights[i];
    const unsigned remainder = sum % 11;
    if (remainder == 1) continue;  // no check digit exists for this body
    const unsigned check = remainder == 0 ? 0 : 11 - remainder;
    const std::string full = body + static_cast<char>('0' + check);
    const std::string_view v = full;
    return cat({"CHE-", v.substr(0, 3), ".", v.substr(3, 3), ".", v.substr(6, 3)});
  }
}

std::string make_card(Rng& rng) {
  std::string number = rng.below(2) == 0 ? "4" : "5";
  if (number == "5") number.push_back(static_cast<char>('1' + rng.below(5)));
  number += digits(rng, 15 - number.size());
  return group_by_four(luhn_complete(std::move(number)));
}

std::string make_phone(Rng& rng) {
  switch (rng.below(5)) {
    case 0:
      return cat({"+41 44 ", digits(rng, 3), " ", digits(rng, 2), " ", digits(rng, 2)});
    case 1:
      return cat({"+41 79 ", digits(rng, 3), " ", digits(rng, 2), " ", digits(rng, 2)});
    case 2:
      return cat({"0041 (0)31 ", digits(rng, 3), " ", digits(rng, 2), " ", digits(rng, 2)});
    case 3:
      return cat({"+33 1 ", digits(rng, 2), " ", digits(rng, 2), " ", digits(rng, 2), " ",
                  digits(rng, 2)});
    default:
      return cat({"+49 30 ", digits(rng, 4), " ", digits(rng, 4)});
  }
}

std::string make_private_key(Rng& rng) {
  std::string out = "-----BEGIN PRIVATE KEY-----\n";
  for (int line = 0; line < 8; ++line) {
    out += random_from(rng, kBase64, 64);
    out += '\n';
  }
  out += random_from(rng, kBase64, 20);
  out += "==\n-----END PRIVATE KEY-----";
  return out;
}

std::vector<std::string> make_gazetteer(std::size_t count) {
  static constexpr std::array<std::string_view, 20> kStems = {
      "Alpenblick", "Rheintal",  "Limmatquai", "Jurasonne", "Aaretal",   "Gotthard", "Säntis",
      "Pilatus",    "Seeland",   "Emmental",   "Engadin",   "Lavaux",    "Léman",    "Ticino",
      "Bernina",    "Glarnisch", "Napf",       "Albis",     "Uetliberg", "Chasseral"};
  static constexpr std::array<std::string_view, 10> kForms = {
      "{} Treuhand AG", "{} Holding",    "{} Partner GmbH", "Projekt {}",   "{} Immobilien",
      "Banque {}",      "{} Consulting", "{} Versicherung", "Fondation {}", "{} Logistik SA"};
  std::vector<std::string> terms;
  terms.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view form = kForms[i % kForms.size()];
    const std::string_view stem = kStems[(i / kForms.size()) % kStems.size()];
    std::string term;
    const std::size_t hole = form.find("{}");
    term += form.substr(0, hole);
    term += stem;
    term += form.substr(hole + 2);
    // Past 200 names the stems repeat; a numeral keeps every term distinct.
    if (i >= kForms.size() * kStems.size()) {
      term += ' ';
      term += std::to_string(i);
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

namespace {

struct Person {
  std::string_view first;
  std::string_view last;
  std::string_view first_ascii;
  std::string_view last_ascii;
  bool female;
};

constexpr std::array<Person, 24> kPeople = {{
    {"Anna", "Keller", "anna", "keller", true},
    {"Martin", "Huber", "martin", "huber", false},
    {"Claire", "Dubois", "claire", "dubois", true},
    {"Jürg", "Müller", "juerg", "mueller", false},
    {"Sophie", "Favre", "sophie", "favre", true},
    {"Thomas", "Brunner", "thomas", "brunner", false},
    {"Léa", "Rochat", "lea", "rochat", true},
    {"James", "Wilson", "james", "wilson", false},
    {"Emily", "Taylor", "emily", "taylor", true},
    {"Reto", "Zürcher", "reto", "zuercher", false},
    {"Nadia", "Bernasconi", "nadia", "bernasconi", true},
    {"Lukas", "Meier", "lukas", "meier", false},
    {"Chloé", "Perrin", "chloe", "perrin", true},
    {"Daniel", "Schneider", "daniel", "schneider", false},
    {"Sarah", "Gerber", "sarah", "gerber", true},
    {"Pierre", "Lambert", "pierre", "lambert", false},
    {"Laura", "Steiner", "laura", "steiner", true},
    {"Marco", "Rossi", "marco", "rossi", false},
    {"Katharina", "Vogt", "katharina", "vogt", true},
    {"Olivier", "Girard", "olivier", "girard", false},
    {"Hannah", "Baumann", "hannah", "baumann", true},
    {"Stefan", "Fischer", "stefan", "fischer", false},
    {"Isabelle", "Moser", "isabelle", "moser", true},
    {"David", "Clarke", "david", "clarke", false},
}};

constexpr std::array<std::string_view, 6> kTitles = {"Dr. ",      "Prof. Dr. ", "Dr. med. ",
                                                     "Dr. iur. ", "Prof. ",     "RA "};
constexpr std::array<std::string_view, 5> kMailDomains = {
    "example.ch", "kanzlei-beispiel.ch", "beispiel-treuhand.ch", "exemple.fr", "example.com"};
constexpr std::array<std::string_view, 8> kAddresses = {
    "Bahnhofstrasse 12, 8001 Zürich", "Rue du Rhône 48, 1204 Genève",
    "Spitalgasse 4, 3011 Bern",       "Avenue de la Gare 7, 1003 Lausanne",
    "Via Nassa 21, 6900 Lugano",      "Aeschenvorstadt 55, 4051 Basel",
    "Seestrasse 310, 8810 Horgen",    "12 Baker Street, London W1U 3BW"};
constexpr std::array<std::string_view, 8> kStatutes = {
    "Art. 5 lit. c DSG", "Art. 41 OR",     "OR Art. 41",     "Art. 8 ZGB",
    "Art. 12 DSG",       "BGE 145 III 72", "BGE 140 III 86", "Art. 28 ZGB"};
constexpr std::array<std::string_view, 6> kLinkTexts = {"Vertrag", "Offerte",      "Wiki",
                                                        "contrat", "the contract", "Protokoll"};

// German, French and English paragraphs. Each {NAME} hole is filled by `Writer::fill`.
constexpr std::array<std::string_view, 18> kTemplates = {
    // German
    "Sehr geehrte Damen und Herren\n\nIm Auftrag von {TP} bestätigen wir den Eingang Ihres "
    "Schreibens vom {DATE}. {SAL} hat die Unterlagen zur Liegenschaft an der {ADDR} geprüft. Der "
    "Kaufpreis beträgt {AMOUNT}, zahlbar bis {DATE} auf das Konto {IBAN} der {ORG}. Die "
    "Bearbeitung erfolgt gestützt auf {STATUTE}.\n\n",
    "Protokoll der Verwaltungsratssitzung vom {DATE}\n\nAnwesend: {TP}, {TP} und {SAL}. "
    "Traktandum 1: Die {ORG} (UID {UID}) meldet für das Geschäftsjahr einen Umsatz von {AMOUNT} "
    "und Rückstellungen von {AMOUNT}. Rückfragen bitte an {EMAIL} oder telefonisch unter "
    "{PHONE}.\n\n",
    "Personalien: {TP}, AHV-Nr. {AHV}, wohnhaft an der {ADDR}. Die Lohnzahlung von {AMOUNT} "
    "erfolgt monatlich auf {IBAN}. Vgl. {STATUTE} sowie {STATUTE}. Die Personalabteilung "
    "erreichen Sie unter {EMAIL}.\n\n",
    "Für den Zugriff auf die Testumgebung verwenden Sie bitte API_KEY={APIKEY} sowie "
    "DATABASE_URL={DBURI}. Das Token {JWT} läuft am {DATE} ab. Weitere Angaben finden Sie im "
    "{LINK}.\n\n",
    "Die Kreditkarte {CARD} von {SAL} wurde am {DATE} mit {AMOUNT} belastet. Bitte "
    "kontaktieren Sie die {ORG} unter {PHONE} oder schreiben Sie an {EMAIL}.\n\n",
    "Die Geschäftsleitung hat an ihrer ordentlichen Sitzung die Strategie für die kommenden drei "
    "Jahre verabschiedet. Im Vordergrund stehen die Digitalisierung der Kundenprozesse, die "
    "Vereinfachung der Produktpalette und der Ausbau der Beratung in der Westschweiz. Die "
    "Umsetzung beginnt im zweiten Quartal; ein erster Zwischenbericht folgt im Herbst.\n\n",
    // French
    "Madame, Monsieur,\n\nNous accusons réception du courrier transmis par {TP} le {DATE}. Le "
    "montant de {AMOUNT} sera versé sur le compte {IBAN} de la société {ORG} ({UID}). Pour "
    "toute question, écrivez à {EMAIL} ou appelez le {PHONE}.\n\n",
    "Selon l'arrêt {STATUTE} et l'{STATUTE}, la responsabilité de {TP} est engagée. La partie "
    "adverse, domiciliée {ADDR}, réclame {AMOUNT} avec intérêts dès le {DATE}.\n\n",
    "Numéro AVS de l'employée : {AHV}. Carte de crédit : {CARD}, valable jusqu'au {DATE}. "
    "Adresse de facturation : {ADDR}. Interlocuteur : {TP}, {PHONE}.\n\n",
    "Le conseil d'administration a approuvé les comptes annuels lors de sa séance ordinaire. La "
    "révision a été effectuée sans réserve et le bénéfice sera reporté à compte nouveau. Les "
    "actionnaires recevront la convocation à l'assemblée générale dans les délais "
    "statutaires.\n\n",
    "Veuillez trouver ci-joint le {LINK} signé par {TP}. La facture de {AMOUNT} est payable "
    "d'ici le {DATE} à {ORG}, {ADDR}.\n\n",
    "Référence client : {UID}. Montant dû : {AMOUNT}. IBAN : {IBAN}. Contact : {EMAIL}.\n\n",
    // English
    "Dear {SAL},\n\nThank you for your message of {DATE}. As discussed with {TP}, the invoice "
    "of {AMOUNT} will be paid to {IBAN} by {ORG}. Please confirm the details to {EMAIL} or call "
    "{PHONE}.\n\n",
    "Deployment notes: export OPENAI_API_KEY={APIKEY}\nThe service account key is below and "
    "must be rotated before {DATE}:\n{PEM}\nThe database is reachable as {DBURI}.\n\n",
    "Meeting with {TP} ({ORG}) at {ADDR} on {DATE}. Phone {PHONE}. See the {LINK} and the "
    "summary at https://intranet.example.ch/minutes/{NUM} before the call.\n\n",
    "The board reviewed the quarterly figures and agreed to keep the hiring plan unchanged. "
    "Customer satisfaction improved in every region, and the new onboarding flow cut the "
    "average time to first value by a third. No further action is required this month.\n\n",
    "Payment card {CARD} (holder {SAL}) was charged {AMOUNT} on {DATE}; the refund goes to "
    "{IBAN}. Employee AHV number {AHV}, company UID {UID}.\n\n",
    "Access token for the reporting job: {APIKEY}. GitHub deploy token ghp_{TOKEN36}. Slack "
    "hook token xoxb-{NUM}-{NUM}-{TOKEN24}. Please store them in the vault of {ORG}.\n\n",
};

constexpr std::size_t kPemTemplate = 13;

// Running prose with a finding here and there, as most of a real document reads.
constexpr std::array<std::string_view, 9> kProseTemplates = {
    "Wie an der letzten Sitzung besprochen, wird das Projektteam die Anforderungen bis Ende "
    "Monat konsolidieren. Die Fachbereiche haben ihre Rückmeldungen weitgehend eingereicht; "
    "offen sind noch die Punkte zur Datenhaltung und zur Archivierung. {SAL} koordiniert die "
    "Abstimmung mit der Informatik und informiert die Geschäftsleitung über den Stand. Für die "
    "Einführung ist ein gestaffeltes Vorgehen vorgesehen, damit der laufende Betrieb nicht "
    "beeinträchtigt wird.\n\n",
    "Die Revisionsstelle hat die Jahresrechnung geprüft und keine wesentlichen Feststellungen "
    "gemacht. Einzelne Empfehlungen betreffen die Dokumentation der internen Kontrollen sowie die "
    "Zuständigkeiten bei der Freigabe von Zahlungen. Die Umsetzung soll bis zum {DATE} "
    "abgeschlossen sein. Der Verwaltungsrat nimmt den Bericht zur Kenntnis und dankt allen "
    "Beteiligten für die sorgfältige Arbeit im vergangenen Geschäftsjahr.\n\n",
    "Bitte beachten Sie, dass die Unterlagen vollständig und unterzeichnet einzureichen sind. "
    "Unvollständige Gesuche können nicht bearbeitet werden und verzögern das Verfahren unnötig. "
    "Bei Fragen zur Auslegung der Vertragsbestimmungen wenden Sie sich an {TP}. Wir danken Ihnen "
    "für Ihr Verständnis und freuen uns auf die weitere Zusammenarbeit.\n\n",
    "Comme convenu lors de notre entretien, nous vous transmettons ci-après les principaux "
    "éléments du projet. Le calendrier prévoit une mise en service progressive, d'abord auprès "
    "des équipes pilotes, puis dans l'ensemble des succursales. Les coûts restent dans le cadre "
    "du budget approuvé; un point de situation sera présenté au comité de direction au cours du "
    "prochain trimestre.\n\n",
    "Nous vous remercions de votre confiance et restons à votre disposition pour tout "
    "renseignement complémentaire. Les conditions générales jointes font partie intégrante du "
    "contrat et s'appliquent à toutes les prestations futures. {TP} se tient à votre disposition "
    "pour un entretien dans nos bureaux de Lausanne ou par visioconférence.\n\n",
    "La direction a pris connaissance des résultats de l'enquête de satisfaction. Les "
    "collaboratrices et collaborateurs apprécient en particulier la flexibilité des horaires et "
    "la qualité de la formation continue. Des améliorations sont attendues dans la communication "
    "interne; un groupe de travail présentera ses propositions d'ici le {DATE}.\n\n",
    "Following our call, I have summarised the open points below. The integration tests are "
    "scheduled for next week, and the migration window has been agreed with the operations team. "
    "We still need written confirmation of the data retention period and of the contact person "
    "for incident reports. Please let me know if anything is missing or if the plan needs to be "
    "adjusted.\n\n",
    "The committee discussed the proposal in detail and asked for a revised version that covers "
    "the long-term maintenance costs and the training effort for new staff. {SAL} agreed to "
    "prepare the figures together with the finance team. A decision is expected at the next "
    "meeting, provided the revised proposal is circulated at least one week in advance.\n\n",
    "Thank you for the constructive discussion yesterday. As agreed, the pilot will run for three "
    "months with a limited group of users, and we will review the results together before any "
    "wider roll-out. The attached schedule lists the milestones and the people responsible; the "
    "total budget of {AMOUNT} remains unchanged.\n\n",
};

class Writer {
 public:
  Writer(std::uint64_t seed, const std::vector<std::string>& gazetteer)
      : rng_(seed), gazetteer_(gazetteer) {}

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
      out += person_->first;
      out += ' ';
      out += person_->last;
    } else if (name == "SAL") {
      const bool english = rng_.below(3) == 0;
      out += person_->female ? (english ? "Ms. " : "Frau ") : (english ? "Mr. " : "Herr ");
      out += person_->last;
    } else if (name == "EMAIL") {
      out += person_->first_ascii;
      out += '.';
      out += person_->last_ascii;
      out += '@';
      out += pick(rng_, kMailDomains);
    } else if (name == "PHONE") {
      out += make_phone(rng_);
    } else if (name == "AHV") {
      out += make_ahv(rng_);
    } else if (name == "IBAN") {
      out += rng_.below(4) == 0 ? make_iban_de(rng_) : make_iban_ch(rng_);
    } else if (name == "UID") {
      out += make_uid(rng_);
    } else if (name == "CARD") {
      out += make_card(rng_);
    } else if (name == "ADDR") {
      out += pick(rng_, kAddresses);
    } else if (name == "STATUTE") {
      out += pick(rng_, kStatutes);
    } else if (name == "ORG") {
      out += gazetteer_[rng_.below(static_cast<std::uint32_t>(gazetteer_.size()))];
    } else if (name == "AMOUNT") {
      append_amount(out);
    } else if (name == "DATE") {
      append_date(out);
    } else if (name == "APIKEY") {
      append_api_key(out);
    } else if (name == "JWT") {
      out += "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.";
      out += random_from(rng_, kAlnum, 48);
      out += '.';
      out += random_from(rng_, kAlnum, 43);
    } else if (name == "DBURI") {
      out += "postgresql://crm_app:";
      out += random_from(rng_, kAlnum, 16);
      out += "@db.intern.example.ch:5432/crm";
    } else if (name == "PEM") {
      out += make_private_key(rng_);
    } else if (name == "LINK") {
      out += '[';
      out += pick(rng_, kLinkTexts);
      out += "](https://intranet.example.ch/docs/";
      out += std::to_string(rng_.below(100000));
      out += ".pdf)";
    } else if (name == "NUM") {
      out += std::to_string(rng_.below(1000000));
    } else if (name == "TOKEN36") {
      out += random_from(rng_, kAlnum, 36);
    } else if (name == "TOKEN24") {
      out += random_from(rng_, kAlnum, 24);
    }
  }

  void append_amount(std::string& out) {
    // Apostrophe groups, no-break spaces and decimal dashes as they appear in Swiss documents.
    static constexpr std::array<std::string_view, 8> kAmounts = {
        "CHF 1'250'000.50", "CHF 12'500.–", "EUR 4 800.00", "CHF\u00A0950.–",
        "Fr. 3'200.–",      "USD 18,000",   "SFr. 2500",    "CHF 86'400.00"};
    if (rng_.below(2) == 0) {
      out += pick(rng_, kAmounts);
      return;
    }
    out += "CHF ";
    const unsigned thousands = rng_.below(900) + 1;
    out += std::to_string(thousands);
    out += '\'';
    const unsigned rest = rng_.below(1000);
    out += static_cast<char>('0' + rest / 100);
    out += static_cast<char>('0' + rest / 10 % 10);
    out += static_cast<char>('0' + rest % 10);
    out += ".–";
  }

  void append_date(std::string& out) {
    const unsigned day = rng_.below(28) + 1;
    const unsigned month = rng_.below(12) + 1;
    const unsigned year = 2018 + rng_.below(8);
    auto two = [&](unsigned v) {
      out += static_cast<char>('0' + v / 10);
      out += static_cast<char>('0' + v % 10);
    };
    switch (rng_.below(3)) {
      case 0:
        out += std::to_string(year);
        out += '-';
        two(month);
        out += '-';
        two(day);
        return;
      case 1:
        two(day);
        out += '/';
        two(month);
        out += '/';
        out += std::to_string(year);
        return;
      default:
        two(day);
        out += '.';
        two(month);
        out += '.';
        out += std::to_string(year);
    }
  }

  void append_api_key(std::string& out) {
    switch (rng_.below(5)) {
      case 0:
        out += "sk-proj-";
        out += random_from(rng_, kAlnum, 40);
        return;
      case 1:
        out += "sk_live_";
        out += random_from(rng_, kAlnum, 24);
        return;
      case 2:
        out += "AKIA";
        out += random_from(rng_, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
        return;
      case 3:
        out += "sk-ant-api03-";
        out += random_from(rng_, kAlnum, 40);
        return;
      default:
        out += "github_pat_";
        out += random_from(rng_, kAlnum, 40);
    }
  }

  Rng rng_;
  const std::vector<std::string>& gazetteer_;
  const Person* person_ = &kPeople[0];
};

constexpr std::array<std::string_view, 12> kFillerWords = {
    "und", "der", "Bericht", "la", "des", "the", "report", "Sitzung", "le", "and", "of", "Termin"};

}  // namespace

std::string make_business_corpus(std::size_t size, std::uint64_t seed, Density density) {
  const std::vector<std::string> gazetteer = make_gazetteer(200);
  Writer writer(seed, gazetteer);
  std::string out;
  out.reserve(size);
  std::string paragraph;
  for (std::size_t index = 0;; ++index) {
    paragraph.clear();
    // One private key early on, then rarely: a key block is long and rare in real documents.
    if (density == Density::kTypical && index != 2 && writer.rng().below(3) != 0) {
      writer.fill(kProseTemplates[writer.rng().below(kProseTemplates.size())], paragraph);
    } else {
      std::size_t choice = writer.rng().below(kTemplates.size());
      if (index == 2) choice = kPemTemplate;
      if (choice == kPemTemplate && index != 2 && writer.rng().below(8) != 0) choice = 0;
      writer.fill(kTemplates[choice], paragraph);
    }
    if (out.size() + paragraph.size() > size) break;
    out += paragraph;
  }
  // Whole words up to the size, then spaces, so the text stays valid UTF-8 of the exact length.
  while (true) {
    const std::string_view word = pick(writer.rng(), kFillerWords);
    if (out.size() + word.size() + 1 > size) break;
    out += word;
    out += ' ';
  }
  out.append(size - out.size(), ' ');
  return out;
}

}  // namespace quivra_bench
