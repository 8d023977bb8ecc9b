// The image family: images as resources of the calling page's web view, made from raw RGBA pixels
// or decoded from encoded bytes or a file. Decoding, reading files and writing out pixels run on
// the worker pool as heavy tasks, so that no image keeps the window or the other commands from
// answering; an image made there is added only if the document that asked for it is still the
// web view's.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "shell/args.h"
#include "shell/families/builtin_families.h"
#include "shell/families/image_decoder.h"
#include "shell/families/image_rgba.h"
#include "shell/families/path_lexical.h"
#include "shell/families/resources_lookup.h"
#include "shell/platform/services.h"
#include "shell/resource_table.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

namespace {

Reply add_image(AppContext& app, const Invocation& call, Result<RgbaImage> image) {
  if (!image) return image.error();
  auto table = resource_table(app);
  if (!table) return table.error();
  auto held = std::make_shared<RgbaImage>(std::move(image).value());
  auto rid =
      (*table)->add_to_document(call.caller.webview_label, call.caller.document, std::move(held));
  if (!rid) return make_error("the page that asked for the image has gone");
  return Json(*rid);
}

Result<const ImageDecoder*> image_decoder(AppContext& app) {
  const platform::Services* services = app.services();
  if (!services) return make_error("image decoding is not available");
  return &services->images();
}

// A command answering with `answer(image)` for the image resource `rid`.
template <typename Answer>
Family::Handler on_image(Answer answer) {
  return [answer](AppContext& app, Invocation call, Responder respond) {
    auto image = resource_arg<RgbaImage>(app, call, "rid", "an image");
    if (!image) return respond(image.error());
    respond(answer(**image));
  };
}

}  // namespace

Family make_image_family(ShellContext&) {
  Family family("image");

  family.add("new", [](AppContext& app, Invocation call, Responder respond) {
    auto rgba = bytes_arg(call, "rgba");
    if (!rgba) return respond(rgba.error());
    auto width = required_arg<std::uint64_t>(call, "width");
    if (!width) return respond(width.error());
    auto height = required_arg<std::uint64_t>(call, "height");
    if (!height) return respond(height.error());
    respond(add_image(app, call, make_rgba_image(std::move(rgba).value(), *width, *height)));
  });

  family.add(
      "from_bytes",
      [](AppContext& app, Invocation call, Responder respond) {
        auto bytes = bytes_arg(call, "bytes");
        if (!bytes) return respond(bytes.error());
        auto decoder = image_decoder(app);
        if (!decoder) return respond(decoder.error());
        respond(add_image(app, call, (*decoder)->decode(*bytes)));
      },
      RunOn::WorkerPoolHeavy);

  family.add(
      "from_path",
      [](AppContext& app, Invocation call, Responder respond) {
        auto file = required_arg<std::string>(call, "path");
        if (!file) return respond(file.error());
        // The system reads the path as a C string, which would end at a NUL and name another file.
        if (file->find('\0') != std::string::npos) {
          return respond(make_error("image paths cannot contain NULs"));
        }
        // A relative path would depend on the program's working directory, which no page knows.
        if (!path::is_absolute(*file)) {
          return respond(make_error("image path `" + *file + "` is not absolute"));
        }
        auto decoder = image_decoder(app);
        if (!decoder) return respond(decoder.error());
        respond(add_image(app, call, (*decoder)->load(*file)));
      },
      RunOn::WorkerPoolHeavy);

  family.add("rgba", on_image([](const RgbaImage& image) { return rgba_json(image); }),
             RunOn::WorkerPoolHeavy);
  family.add("size", on_image([](const RgbaImage& image) {
               return Reply(Json{{"width", image.width}, {"height", image.height}});
             }));
  return family;
}

}  // namespace tavrel::shell
