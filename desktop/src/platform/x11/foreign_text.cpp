#include "platform/x11/foreign_text.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/text_decoding.hpp"
#include "platform/x11/text_forms.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// The plain-text forms an owner may offer. Every spelling of one form (a MIME name in other case
// or spacing) is the same form, so an owner listing many spellings is asked once.
enum class ListedForm { utf8_string, plain_utf8, plain, compound, text, string, count };

ListedForm listed_form(std::string_view name, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8:
      return name == "UTF8_STRING" ? ListedForm::utf8_string : ListedForm::plain_utf8;
    case TextEncoding::utf8_or_latin1:
      return ListedForm::plain;
    case TextEncoding::compound:
      return ListedForm::compound;
    case TextEncoding::owner_chosen:
      return ListedForm::text;
    case TextEncoding::latin1:
      break;
  }
  return ListedForm::string;
}

struct TextCandidate {
  Atom target = None;
  TextEncoding encoding = TextEncoding::utf8;
  // Asked without the owner's list naming it.
  bool unlisted = false;
};

// The plain-text forms the owner lists, each under the first name it lists it by, in the order
// TextEncoding gives, the owner's order among equals. An owner that answers no TARGETS, lists
// more than we read, or lists no plain-text form (only the protocol's own targets, or only an
// image or files) is asked for the usual forms directly: xclip, xsel and GTK ask for them without
// looking at the list, so an owner may hand them text its list does not name. A real image or
// file copy refuses each, one round trip apiece, or answers with its own form, which ends the
// asking.
std::vector<TextCandidate> text_candidates(Connection& connection, const FetchedAtoms& list) {
  const Atoms& atoms = connection.atoms();
  const std::vector<TextCandidate> usual = {{atoms.utf8_string, TextEncoding::utf8, true},
                                            {atoms.text_plain_utf8, TextEncoding::utf8, true},
                                            {XA_STRING, TextEncoding::latin1, true}};
  if (list.answer != Answer::value || list.cut) return usual;
  const std::vector<std::string> names =
      connection.atom_names().names_of(connection.display(), list.atoms);
  std::array<bool, static_cast<std::size_t>(ListedForm::count)> listed{};
  std::vector<TextCandidate> candidates;
  for (std::size_t i = 0; i < names.size() && i < list.atoms.size(); ++i) {
    const auto encoding = plain_text_encoding(names[i]);
    if (!encoding) continue;
    bool& form_listed = listed[static_cast<std::size_t>(listed_form(names[i], *encoding))];
    if (form_listed) continue;
    form_listed = true;
    candidates.push_back({list.atoms[i], *encoding});
  }
  if (candidates.empty()) return usual;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.encoding < b.encoding; });
  return candidates;
}

// `fetched` of `candidate` as UTF-8, read by the type the owner answered with.
std::expected<quivra_core::SecretString, DecodeFailure> decode(Connection& connection,
                                                               const TextCandidate& candidate,
                                                               const FetchedBytes& fetched,
                                                               std::size_t max_bytes) {
  AnswerType type = AnswerType::other;
  if (fetched.type == XA_STRING) {
    type = AnswerType::string;
  } else if (fetched.type == connection.atoms().utf8_string) {
    type = AnswerType::utf8_string;
  } else if (fetched.type == connection.atoms().compound_text) {
    type = AnswerType::compound_text;
  }
  return decode_text_answer(candidate.encoding, type, fetched.bytes.view(), max_bytes);
}

// What asking the owner for one form gave. `no_reading`: a refusal, an answer of the wrong
// format or one that does not convert whole; the next form is asked. `not_text`: another form
// in answer to one the owner did not list; it holds that one form and sends it whatever is asked.
enum class FormReading { text, blank, no_reading, not_text, too_large, timed_out, changed };

struct FormAnswer {
  FormReading reading = FormReading::no_reading;
  quivra_core::SecretString text;  // for `text` and `blank`
};

FormAnswer read_form(Connection& connection, SelectionReader& reader,
                     const TextCandidate& candidate, std::size_t max_bytes, SteadyTime deadline) {
  const FetchedBytes fetched =
      reader.bytes(candidate.target, max_bytes, deadline, candidate.unlisted);
  switch (fetched.answer) {
    case Answer::value:
      break;
    case Answer::refused:
      return {FormReading::no_reading, {}};
    case Answer::no_reply:
      return {FormReading::timed_out, {}};
    case Answer::too_large:
      return {FormReading::too_large, {}};
    case Answer::changed:
      return {FormReading::changed, {}};
    case Answer::not_text:
      return {FormReading::not_text, {}};
  }
  auto decoded = decode(connection, candidate, fetched, max_bytes);
  if (!decoded) {
    return {decoded.error() == DecodeFailure::too_large ? FormReading::too_large
                                                        : FormReading::no_reading,
            {}};
  }
  FormAnswer answer{FormReading::text, std::move(*decoded)};
  if (support::is_blank(answer.text.view())) answer.reading = FormReading::blank;
  return answer;
}

}  // namespace

TextRead read_foreign_text(Connection& connection, SelectionReader& reader,
                           const FetchedAtoms& list, std::size_t max_bytes, SteadyTime deadline) {
  // A blank answer may hide the text another form holds; it stands only when every form is
  // blank.
  std::optional<quivra_core::SecretString> first_blank;
  bool only_blank = true;
  for (const TextCandidate& candidate : text_candidates(connection, list)) {
    FormAnswer answer = read_form(connection, reader, candidate, max_bytes, deadline);
    switch (answer.reading) {
      case FormReading::text:
        return TextRead{TextStatus::text, std::move(answer.text)};
      case FormReading::blank:
        if (!first_blank) first_blank = std::move(answer.text);
        continue;
      case FormReading::no_reading:
        only_blank = false;
        continue;
      // The other forms would bring the same; xclip, busy sending it, drops requests meanwhile.
      case FormReading::not_text:
        return {};
      case FormReading::too_large:
        return TextRead{TextStatus::too_large, {}};
      case FormReading::timed_out:
        return TextRead{TextStatus::timed_out, {}};
      case FormReading::changed:
        return {};
    }
  }
  if (first_blank && only_blank) return TextRead{TextStatus::text, std::move(*first_blank)};
  return {};
}

}  // namespace quivra_desktop_lib::platform::x11
