/*
 * Works out the pasteboard types an X11 item is seen as, and builds the X11 item for one of our
 * own writes. seam_types walks the targets in order: it skips protocol names and the hint, folds
 * plain-text encodings into one plain-text type, and maps other text and image forms. A secret
 * hint then adds one more type. item_for writes the own marker and hint that seam_types later
 * reads back to tell our transient writes apart.
 */
#include "platform/x11/item_types.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app_identity.hpp"
#include "platform/pasteboard_types.hpp"
#include "platform/x11/text_forms.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Selection-protocol targets; they describe the selection itself rather than a form of the item,
// so seam_types never reports them.
constexpr std::array<std::string_view, 7> kProtocolTargets = {
    "TARGETS", "TIMESTAMP",        "MULTIPLE",       "SAVE_TARGETS",
    "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};
// Image MIME targets paired with the seam type each one maps to, for example "image/png" to
// kPngType.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kImageTargets = {{
    {"image/png", kPngType},
    {"image/tiff", kTiffType},
    {"image/jpeg", kJpegType},
}};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Keeps `types` free of duplicates while preserving first-seen order, so several targets mapping
// to one type report it once.
void add_once(std::vector<std::string>& types, std::string_view type) {
  if (std::find(types.begin(), types.end(), type) == types.end()) types.emplace_back(type);
}

}  // namespace

std::vector<std::string> seam_types(const std::vector<std::string>& targets,
                                    const std::optional<std::string>& password_hint) {
  std::vector<std::string> types;
  for (const std::string& target : targets) {
    if (listed(kProtocolTargets, target) || target == kPasswordHintTarget) continue;
    // Every plain-text encoding collapses into the single plain-text type, so an item offering
    // three encodings still reports it once.
    if (plain_text_encoding(target)) {
      add_once(types, kPlainTextType);
      continue;
    }
    if (const auto other = other_text_seam_type(target)) {
      add_once(types, *other);
      continue;
    }
    const auto image = std::find_if(kImageTargets.begin(), kImageTargets.end(),
                                    [&](const auto& entry) { return entry.first == target; });
    // Names that match no rule pass through unchanged, which is how kOwnWriteMarker reaches
    // `types` for the check below.
    add_once(types, image != kImageTargets.end() ? image->second : std::string_view(target));
  }
  // A missing hint (nullopt) never equals "secret", so only an offered hint with exactly that
  // value adds a type.
  if (password_hint == kPasswordHintSecret) {
    const bool own = std::find(types.begin(), types.end(), kOwnWriteMarker) != types.end();
    add_once(types, own ? kTransientType : kConcealedType);
  }
  return types;
}

ClipboardItem item_for(const ClipboardWrite& write) {
  ClipboardItem item;
  item.text.emplace(write.text);
  for (const std::string_view marker : write.markers) {
    item.values.push_back({std::string(marker), ""});
    // The hint goes only with the transient marker, so reading our own item back gives the marker
    // plus "secret", and seam_types reports the transient type instead of the concealed one.
    if (marker == kTransientType) {
      item.values.push_back({std::string(kPasswordHintTarget), std::string(kPasswordHintSecret)});
    }
  }
  return item;
}

}  // namespace quivra_desktop_lib::platform::x11
