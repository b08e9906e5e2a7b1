#include "tiers/json_reader.hpp"

#include <cmath>
#include <limits>

#include "tiers/secret_json.hpp"

namespace quivra_desktop_lib::tiers {

using nlohmann::json;

// Builds the tree from parser events, as the library's own builder does, and notes each key that
// an object already holds instead of letting the later value win silently. Keeps its own stack
// of open containers, so depth costs heap, not call stack.
class DuplicateAwareBuilder : public nlohmann::json_sax<json> {
 public:
  explicit DuplicateAwareBuilder(ParsedJson& document) : document_(document) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override {
    json text = std::move(value);
    return put(std::move(text));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    json* made = put(json::object());
    if (made == nullptr) return false;
    open_.push_back(made);
    return true;
  }
  bool key(string_t& name) override {
    auto& object = *open_.back()->get_ptr<json::object_t*>();
    auto [it, inserted] = object.try_emplace(name);
    if (!inserted) document_.repeated_.emplace(&object, name);
    slot_ = &it->second;
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    json* made = put(json::array());
    if (made == nullptr) return false;
    open_.push_back(made);
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Places a value where the parser is: the root, the slot of the last key, or the end of the
  // open array. Returns where it went.
  json* put(json&& value) {
    if (open_.empty()) {
      document_.root_ = std::move(value);
      return &document_.root_;
    }
    json& container = *open_.back();
    if (container.is_array()) {
      auto& items = *container.get_ptr<json::array_t*>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  ParsedJson& document_;
  std::vector<json*> open_;
  json* slot_ = nullptr;
};

std::optional<ParsedJson> ParsedJson::parse(std::string_view text) {
  ParsedJson document;
  try {
    DuplicateAwareBuilder builder(document);
    if (!json::sax_parse(text, &builder, json::input_format_t::json, true, false)) {
      return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;
  }
  return document;
}

ParsedJson::~ParsedJson() {
  wipe_strings(root_);
}

bool ParsedJson::repeated(const json& object, std::string_view key) const {
  const auto* map = object.get_ptr<const json::object_t*>();
  return map != nullptr && repeated_.contains(std::pair{map, std::string(key)});
}

RecordFields::RecordFields(const ParsedJson& document, const json& value,
                           std::initializer_list<std::string_view> names, std::size_t required)
    : fields_(names.size(), nullptr) {
  if (value.is_object()) {
    is_object_ = true;
    std::size_t index = 0;
    for (const std::string_view name : names) {
      if (document.repeated(value, name)) return;
      const auto found = value.find(name);
      if (found != value.end()) fields_[index] = &*found;
      ++index;
    }
  } else if (value.is_array()) {
    if (value.size() > names.size()) return;
    for (std::size_t i = 0; i < value.size(); ++i) fields_[i] = &value[i];
  } else {
    return;
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (fields_[i] == nullptr) return;
  }
  usable_ = true;
}

std::optional<std::uint64_t> read_unsigned(const json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<float> read_float(const json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  // Converting a double beyond the float range is undefined; saturate to infinity instead.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (number > kMax) return std::numeric_limits<float>::infinity();
  if (number < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(number);
}

}  // namespace quivra_desktop_lib::tiers
