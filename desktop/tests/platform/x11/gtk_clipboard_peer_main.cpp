// A GTK application's copy of an image or of files, run as a program of its own.
//   quivra_gtk_clipboard_peer image <side>
//     Copies a square image of noise, `side` pixels wide, as GTK programs copy an image (every
//     image format GTK writes, encoded when asked; a large one goes by INCR).
//   quivra_gtk_clipboard_peer files <uri>
//     Copies one file as file managers do: text/uri-list and x-special/gnome-copied-files.
// Prints "owner" once it has taken CLIPBOARD, then serves until it is ended.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Noise compresses to nothing, so the PNG is about as large as the pixels.
GdkPixbuf* noise_image(int side) {
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
  guchar* pixels = gdk_pixbuf_get_pixels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  guint32 state = 2463534242u;
  for (int row = 0; row < side; ++row) {
    for (int i = 0; i < side * 3; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      pixels[row * stride + i] = static_cast<guchar>(state);
    }
  }
  return image;
}

void give_files(GtkClipboard*, GtkSelectionData* data, guint info, gpointer uri) {
  const std::string list = info == 0 ? std::string(static_cast<const char*>(uri)) + "\r\n"
                                     : "copy\n" + std::string(static_cast<const char*>(uri));
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(list.data()),
                         static_cast<gint>(list.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !gtk_init_check(&argc, &argv)) return 2;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (std::strcmp(argv[1], "image") == 0) {
    GdkPixbuf* image = noise_image(std::atoi(argv[2]));
    gtk_clipboard_set_image(clipboard, image);
    g_object_unref(image);
  } else if (std::strcmp(argv[1], "files") == 0) {
    const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                                      {const_cast<gchar*>("x-special/gnome-copied-files"), 0, 1}};
    if (!gtk_clipboard_set_with_data(clipboard, targets, 2, give_files, nullptr, argv[2])) {
      return 1;
    }
  } else {
    return 2;
  }
  std::puts("owner");
  std::fflush(stdout);
  gtk_main();
}
