#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quivra_x11_test {

// Another client on a connection of its own that abuses the clipboard protocol as any program on
// the display may: it asks CLIPBOARD's owner for a conversion naming someone else's window as the
// requestor, plays that requestor's part, and sends events made to look like the server's. Each
// `limit` only ends a failing test.
// Sends `destination` XFIXES' notice that `owner` took `selection`, made to look like the server's,
// over `display` (a Display*) without flushing; `xfixes_event_base` is the extension's first event.
void send_forged_owner_notice(void* display, unsigned long destination, unsigned long owner,
                              unsigned long selection, int xfixes_event_base);

class Intruder {
 public:
  Intruder();
  ~Intruder();
  Intruder(const Intruder&) = delete;
  Intruder& operator=(const Intruder&) = delete;

  // CLIPBOARD's owner window; the root window; a window of the intruder's own.
  unsigned long owner() const;
  unsigned long root() const;
  unsigned long window() const;

  // Asks the owner for `target` into `property` of `requestor`, any window on the display.
  void ask(unsigned long requestor, const std::string& target,
           const std::string& property = "QUIVRA_TEST_INTRUSION");
  // Waits for the answer to the last `ask` to land on the requestor; whether it is an INCR
  // announcement.
  bool answered_by_incr(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Deletes the announcement and waits for the first chunk, which it leaves in place.
  bool hold_first_chunk(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads the rest of the transfer as its requestor would: each chunk in place and the following
  // ones, deleting each; the bytes, or nothing when the owner stops sending.
  std::optional<std::string> read_rest(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Events sent to `destination` with the fields the server would give them: XFIXES' notice that
  // the intruder's window took CLIPBOARD; SelectionClear of CLIPBOARD; the deletion of the last
  // `ask`'s property on its requestor.
  void forge_owner_change(unsigned long destination);
  void forge_selection_clear(unsigned long destination);
  void forge_property_deletion(unsigned long destination);

  // What any client may do to any window: replace a property with `items` of `format` bits
  // (`bytes` holds them), delete it, destroy the window.
  void set_property(unsigned long window, const std::string& name, const std::string& type,
                    int format, const std::string& bytes);
  void delete_property(unsigned long window, const std::string& name);
  void destroy(unsigned long window);
  // Ends the connection of the client that made `window`, as xkill does.
  void kill_client(unsigned long window);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quivra_x11_test
