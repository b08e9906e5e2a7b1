/*
 * Turns atom names into atoms and back. intern_atoms fills Atoms from a fixed list in one
 * XInternAtoms call, creating any atom the server lacks. AtomNames caches both directions, the
 * names of atoms that other clients list and the atoms interned by name, and empties a map once it
 * fills.
 */
#include "platform/x11/x11_atoms.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "platform/x11/text_conversion.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// Outside names longer than this are not types anyone compares against.
constexpr std::size_t kMaxNameChars = 256;

}  // namespace

bool intern_atoms(Display* display, Atoms& atoms) {
  // Each name's position is the index read back below, so adding a name means growing both arrays
  // and the assignments together.
  std::array<const char*, 13> names = {"CLIPBOARD",
                                       "TARGETS",
                                       "TIMESTAMP",
                                       "MULTIPLE",
                                       "INCR",
                                       "UTF8_STRING",
                                       "text/plain;charset=utf-8",
                                       "COMPOUND_TEXT",
                                       "QUIVRA_SELECTION",
                                       "QUIVRA_TIME_PROBE",
                                       "_NET_ACTIVE_WINDOW",
                                       "_NET_WM_PID",
                                       "QUIVRA_BUFFER_SCRUB"};
  std::array<Atom, 13> values{};
  // A zero status reports failure and leaves `atoms` untouched.
  if (XInternAtoms(display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False,
                   values.data()) == 0) {
    return false;
  }
  atoms.clipboard = values[0];
  atoms.targets = values[1];
  atoms.timestamp = values[2];
  atoms.multiple = values[3];
  atoms.incr = values[4];
  atoms.utf8_string = values[5];
  atoms.text_plain_utf8 = values[6];
  atoms.compound_text = values[7];
  atoms.transfer_property = values[8];
  atoms.time_probe = values[9];
  atoms.net_active_window = values[10];
  atoms.net_wm_pid = values[11];
  atoms.buffer_scrub = values[12];
  return true;
}

std::vector<std::string> AtomNames::names_of(Display* display, const std::vector<Atom>& atoms) {
  std::vector<Atom> missing;
  for (const Atom atom : atoms) {
    // None and names already cached need no request. An uncached atom listed twice is asked for
    // twice and gets the same answer.
    if (atom != None && !names_.contains(atom)) missing.push_back(atom);
  }
  if (!missing.empty()) {
    // The map is emptied before it would pass its bound: with 4000 cached and 200 missing, it
    // restarts from zero. When more than kMaxCached are missing, only the first kMaxCached are
    // stored and the rest come back empty.
    if (names_.size() + missing.size() > kMaxCached) names_.clear();
    // Asked through XCB: a hostile list may hold atoms the server does not know, and their errors
    // must come back here rather than to Xlib's process-wide error handler.
    xcb_connection_t* connection = XGetXCBConnection(display);
    // Every request goes out before any reply is read, so all the missing names cost one round
    // trip.
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(missing.size());
    for (const Atom atom : missing) {
      cookies.push_back(xcb_get_atom_name(connection, static_cast<xcb_atom_t>(atom)));
    }
    for (std::size_t i = 0; i < missing.size(); ++i) {
      xcb_generic_error_t* error = nullptr;
      xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, cookies[i], &error);
      std::free(error);
      // An unknown atom gives no reply and no entry, hence an empty name in the result.
      if (reply == nullptr) continue;
      const std::string_view name(xcb_get_atom_name_name(reply),
                                  static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
      if (names_.size() < kMaxCached) names_[missing[i]] = printable_name(name, kMaxNameChars);
      // Freed only after the name, which points into the reply, has been copied.
      std::free(reply);
    }
  }
  std::vector<std::string> result;
  result.reserve(atoms.size());
  for (const Atom atom : atoms) {
    const auto found = names_.find(atom);
    result.push_back(found != names_.end() ? found->second : std::string());
  }
  return result;
}

Atom AtomNames::atom_for(Display* display, std::string_view name) {
  if (const auto found = atoms_.find(std::string(name)); found != atoms_.end())
    return found->second;
  const std::string key(name);
  // Through XCB, which answers nothing on a failed connection where Xlib would end the program.
  xcb_connection_t* connection = XGetXCBConnection(display);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(key.size()), key.data()), nullptr);
  if (reply == nullptr) return None;
  const Atom atom = reply->atom;
  std::free(reply);
  // Only this map is emptied here. names_ keeps its entries, and try_emplace leaves an existing
  // name in place, so names_of later finds this atom without a request.
  if (atoms_.size() >= kMaxCached) atoms_.clear();
  atoms_[key] = atom;
  names_.try_emplace(atom, key);
  return atom;
}

}  // namespace quivra_desktop_lib::platform::x11
