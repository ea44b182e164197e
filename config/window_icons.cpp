#include "config/window_icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>

#include "shell/core/fatal.h"
#include "shell/core/gobject_ptr.h"

namespace korvi::config {
namespace {

using webshell::fatal;
using webshell::GObjectPtr;

// The renditions drawn for their size, smallest first (icons/render.sh makes them).
constexpr int kRenditionSizes[] = {32, 128, 256};

GObjectPtr<GdkPixbuf> rendition(int size) {
  const std::string name = "/korvi/config/window-icon-" + std::to_string(size) + ".png";
  g_autoptr(GError) error = nullptr;
  GObjectPtr<GdkPixbuf> pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_resource(name.c_str(), &error));
  if (!pixbuf) fatal("invalid embedded window icon", name + ": " + (error ? error->message : "unreadable"));
  if (gdk_pixbuf_get_width(pixbuf.get()) != size || gdk_pixbuf_get_height(pixbuf.get()) != size)
    fatal("invalid embedded window icon", name + ": not " + std::to_string(size) + " pixels a side");
  // RGBA in 8 bits a channel whatever the file holds, so that every size reads the same way.
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
}

GObjectPtr<GdkPixbuf> icon_of_size(int size) {
  for (const int drawn : kRenditionSizes) {
    if (drawn < size) continue;
    GObjectPtr<GdkPixbuf> source = rendition(drawn);
    if (drawn == size) return source;
    return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(source.get(), size, size, GDK_INTERP_HYPER));
  }
  fatal("invalid window icon size", std::to_string(size));
}

webshell::RgbaImage rgba_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  webshell::RgbaImage image{width, height, {}};
  image.pixels.reserve(std::size_t(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    const guchar* line = pixels + std::size_t(row) * stride;
    image.pixels.insert(image.pixels.end(), line, line + std::size_t(width) * 4);
  }
  return image;
}

}  // namespace

std::vector<webshell::RgbaImage> window_icons() {
  std::vector<webshell::RgbaImage> icons;
  for (const int size : kWindowIconSizes) icons.push_back(rgba_of(icon_of_size(size).get()));
  return icons;
}

}  // namespace korvi::config
