// The resources family: a page drops one of its resources (an image, a menu, ...) by id.

#include "shell/families/builtin_families.h"
#include "shell/families/resources_lookup.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

Family make_resources_family(ShellContext&) {
  Family family("resources");
  family.add("close", [](AppContext& app, Invocation call, Responder respond) {
    auto table = resource_table(app);
    if (!table) return respond(table.error());
    auto rid = rid_arg(call, "rid");
    if (!rid) return respond(rid.error());
    if (!(*table)->close(call.caller.webview_label, *rid)) {
      return respond(make_error("resource id " + std::to_string(*rid) + " is not open"));
    }
    respond(Reply(Json(nullptr)));
  });
  return family;
}

}  // namespace tavrel::shell
