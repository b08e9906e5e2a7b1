// Internal records shared by the GTK shell's source files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_shell.hpp"

namespace quivra_desktop_lib::shell::gtk {

struct GtkShell::Window {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool user_resizable = true;
  // Focus asked for before the window was on screen; given once it is mapped.
  bool focus_when_mapped = false;
  // The focus state last reported to the window-event handler.
  bool focus_reported = false;
  // The page element a transparent window shows (see window_reveal.hpp); empty: shown as it is.
  std::string shows_only;
  // The countdown bar inside that element that the window paints itself; empty: none.
  std::string countdown;
  // Raised by every show and hide, so an answer for an earlier showing is ignored.
  std::uint64_t showing = 0;
  // The window is on screen with the element it shows (not veiled, not hidden).
  bool revealed = false;
  // Its page has finished loading; before that a reveal waits for it (ask_on_load).
  bool page_loaded = false;
  bool ask_on_load = false;
  // Shown from the start while its page was still loading: until the page has drawn, every
  // showing is veiled like a transparent window's, so the window is never seen blank.
  bool awaiting_first_draw = false;
};

// User data of the signals connected per window.
struct GtkShell::SignalTarget {
  GtkShell* shell;
  std::string label;
};

// A page's pending answer. Released on the loop thread, where WebKit objects must be released.
struct GtkShell::PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

}  // namespace quivra_desktop_lib::shell::gtk
