/*
 * Serialises JSON straight into a SecretString, and clears the string values of a JSON tree in
 * place. A stream buffer with no buffer area of its own sends every character of nlohmann's output
 * to the owner through overflow and xsputn. wipe_strings_of walks either JSON flavour with an
 * explicit stack and zeroes each string value.
 */
#include "tiers/secret_json.hpp"

#include <ostream>
#include <streambuf>
#include <vector>

namespace quivra_desktop_lib::tiers {
namespace {

// A stream buffer that appends into a wiping owner.
class SecretStreamBuf : public std::streambuf {
 public:
  explicit SecretStreamBuf(quivra_core::SecretString& out) : out_(out) {}

 protected:
  int_type overflow(int_type c) override {
    // An eof argument is a flush request, not a character. Returning not_eof reports success
    // without writing anything.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    out_.push_back(traits_type::to_char_type(c));
    return c;
  }
  // Returning the full count tells the stream that every character was taken, so it never sees a
  // short write.
  std::streamsize xsputn(const char* s, std::streamsize count) override {
    out_.append(std::string_view(s, static_cast<std::size_t>(count)));
    return count;
  }

 private:
  quivra_core::SecretString& out_;
};

template <typename Json>
void wipe_strings_of(Json& root) noexcept {
  // An explicit stack instead of recursion keeps deeply nested input from exhausting the call
  // stack.
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      quivra_core::zeroize_string(*value->template get_ptr<typename Json::string_t*>());
    } else if (value->is_structured()) {
      // Iterating an object yields only its values, so keys are pushed never and stay unwiped.
      for (auto& child : *value) pending.push_back(&child);
    }
  }
}

}  // namespace

std::optional<quivra_core::SecretString> dump_secret(const nlohmann::ordered_json& value) {
  quivra_core::SecretString out;
  try {
    SecretStreamBuf buffer(out);
    std::ostream stream(&buffer);
    // With badbit in the exception mask, a failure inside the buffer's writes, such as no memory
    // in append, is rethrown. Without it the failure would only set a flag and reach the catch
    // below not at all.
    stream.exceptions(std::ios::badbit);
    stream << value;
  } catch (...) {
    // Invalid UTF-8 in a string (or no memory): the caller sends nothing.
    return std::nullopt;
  }
  return out;
}

void wipe_strings(nlohmann::ordered_json& value) noexcept {
  wipe_strings_of(value);
}

void wipe_strings(nlohmann::json& value) noexcept {
  wipe_strings_of(value);
}

}  // namespace quivra_desktop_lib::tiers
