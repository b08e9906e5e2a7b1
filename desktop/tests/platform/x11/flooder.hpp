#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quivra_x11_test {

// A client that asks CLIPBOARD's owner for one target thousands of times without waiting for the
// answers. It holds the server while it asks, so every request waits in the owner's queue at once,
// and then counts the answers the owner sent before it gave CLIPBOARD to a new owner: the server
// hands both to this client in the order the owner made them.
class Flooder {
 public:
  Flooder();
  ~Flooder();
  Flooder(const Flooder&) = delete;
  Flooder& operator=(const Flooder&) = delete;

  // Grabs the server and asks for `target` `requests` times; with `take_over`, then takes CLIPBOARD
  // itself. The server stays held until `release`, so only this client runs meanwhile.
  void flood(const std::string& target, int requests, bool take_over);
  // What any client may send any window, or do to it, `count` times while it holds the server:
  // events made to look like the server's, sent to `window`; property changes on `window`; the
  // root window's _NET_ACTIVE_WINDOW touched (appended nothing, so it keeps naming `window`).
  enum class Flood {
    sent_selection_notify,
    sent_client_message,
    sent_property_notify,
    sent_selection_request,
    sent_owner_change,
    property_change,
    active_window_touched,
  };
  void flood(Flood kind, unsigned long window, int count);
  void release();

  // A server time taken now (of a change of its own window's property).
  unsigned long server_time();
  // Holds the server until `release`.
  void grab();
  // Asks CLIPBOARD's owner for `target` as of `time`; `answer` waits for what it hands over.
  void ask(const std::string& target, unsigned long time);
  // Asks for `target` in the name of `requestor`, another client's window (as any client may):
  // the answer goes to that window, for its client's `answer`. Made while this client holds the
  // server, it comes right behind the requests before it.
  void ask_for(unsigned long requestor, const std::string& target);
  // Asks for `target` once from each of `windows` new windows of this client and waits for the
  // answers, but never reads them, so an owner sending by INCR waits for each; how many were
  // answered.
  int ask_and_stall(const std::string& target, int windows);
  // Takes CLIPBOARD for this client's window.
  void own_clipboard();
  unsigned long window() const { return window_; }
  std::optional<std::string> answer(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The answers that came before a window other than this client's became CLIPBOARD's owner;
  // nothing when none did within `limit`.
  std::optional<int> answers_before_new_owner(
      std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  int event_base_ = 0;
  bool grabbed_ = false;
};

}  // namespace quivra_x11_test
