#include "support/arg_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace quivra_desktop_lib::support {

namespace {

// Thrown from the parser's callback to stop at a key met twice.
struct DuplicateKeyFound {};

// Remembers the keys of every object being read, innermost last.
class DuplicateKeyCheck {
 public:
  bool operator()(int, ArgJson::parse_event_t event, ArgJson& parsed) {
    switch (event) {
      case ArgJson::parse_event_t::object_start:
        open_objects_.emplace_back();
        break;
      case ArgJson::parse_event_t::object_end:
        open_objects_.pop_back();
        break;
      case ArgJson::parse_event_t::key:
        if (!open_objects_.back().insert(parsed.get_ref<const ArgString&>()).second) {
          throw DuplicateKeyFound{};
        }
        break;
      default:
        break;
    }
    return true;
  }

 private:
  std::vector<std::set<ArgString, std::less<>>> open_objects_;
};

}  // namespace

std::expected<ArgJson, ArgParseError> parse_arg_json(std::string_view text,
                                                     DuplicateKeys duplicates) {
  try {
    if (duplicates == DuplicateKeys::refuse) {
      return ArgJson::parse(text.begin(), text.end(), DuplicateKeyCheck{});
    }
    return ArgJson::parse(text.begin(), text.end());
  } catch (const DuplicateKeyFound&) {
    return std::unexpected(ArgParseError{ArgParseError::Kind::duplicate_key, 0});
  } catch (const ArgJson::parse_error& error) {
    // The library's message quotes the input; only the position is kept.
    return std::unexpected(ArgParseError{ArgParseError::Kind::syntax, error.byte});
  } catch (...) {
    return std::unexpected(ArgParseError{});
  }
}

std::string describe(const ArgParseError& error) {
  if (error.kind == ArgParseError::Kind::duplicate_key) return "duplicate key in object";
  return "invalid JSON at byte " + std::to_string(error.byte);
}

}  // namespace quivra_desktop_lib::support
