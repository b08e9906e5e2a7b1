#pragma once

#include <chrono>

namespace quivra_program_test {

// A system tray host (the XEmbed tray) of the test's own, on a connection of its own: owns
// _NET_SYSTEM_TRAY_S<screen> with a manager window and announces itself (MANAGER on the root), as
// a tray host does when it starts. Docks the icon that asks into an embedder window of its own.
class TrayHost {
 public:
  // `save_set`: docked icons go in the save-set, as a well-behaved host puts them, so the server
  // hands them back to the root when the host's connection ends.
  explicit TrayHost(bool save_set = false);
  // Ends the connection, with whatever is docked inside.
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Whether it owns the tray selection and announced itself.
  [[nodiscard]] bool running() const { return manager_ != 0; }
  // Waits up to `limit` for the next dock request (taking any that came meanwhile) and docks the
  // icon: reparented into a new embedder, told it is embedded, mapped once its XEmbed flags ask
  // for it. The icon's window, or 0. An icon that makes a new window asks again: each request is
  // docked, the last one counts.
  unsigned long dock_next(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Whether the last docked icon's window is still there, mapped in its embedder.
  [[nodiscard]] bool holds_icon();
  // XDestroyWindow of the embedder with the icon inside, as a host does when it drops an icon.
  void destroy_embedder();
  // Ends the connection now, with the icon inside.
  void end();

 private:
  // Docks every icon whose request has come.
  void serve();
  void dock(unsigned long icon);

  void* display_ = nullptr;
  bool save_set_ = false;
  unsigned long manager_ = 0;
  unsigned long embedder_ = 0;
  unsigned long icon_ = 0;
  int docks_ = 0;
};

}  // namespace quivra_program_test
