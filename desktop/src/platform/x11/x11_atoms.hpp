#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {

// The atoms the connection uses, interned in one round trip at start.
struct Atoms {
  Atom clipboard = None;
  Atom targets = None;
  Atom timestamp = None;
  Atom multiple = None;
  Atom incr = None;
  Atom utf8_string = None;
  Atom text_plain_utf8 = None;
  Atom compound_text = None;
  Atom transfer_property = None;
  Atom time_probe = None;
  Atom net_active_window = None;
  Atom net_wm_pid = None;
  // A property of zeros on our own window that overwrites the connection's buffers.
  Atom buffer_scrub = None;
};

[[nodiscard]] bool intern_atoms(Display* display, Atoms& atoms);

// Names of atoms another client put in a list. Atoms never change their name, so names are cached;
// the cache is emptied when full, as a hostile owner may list any number of fresh atoms.
class AtomNames {
 public:
  // Names of `atoms` in order; an atom the server does not know gives an empty name.
  std::vector<std::string> names_of(Display* display, const std::vector<Atom>& atoms);
  // The atom for `name`, interned when missing.
  Atom atom_for(Display* display, std::string_view name);

 private:
  static constexpr std::size_t kMaxCached = 4096;
  std::unordered_map<Atom, std::string> names_;
  std::unordered_map<std::string, Atom> atoms_;
};

}  // namespace quivra_desktop_lib::platform::x11
