// The path family: lexical POSIX path operations and the user's and the application's folders.
// The folders come from the system through the platform's services.

#include <optional>
#include <string>
#include <vector>

#include "description/app_description.h"
#include "shell/args.h"
#include "shell/families/builtin_families.h"
#include "shell/families/path_folders.h"
#include "shell/families/path_lexical.h"
#include "shell/platform/services.h"
#include "shell/shell_context.h"

namespace tavrel::shell {

namespace {

// A command answering with `operation(path argument)`.
template <typename Operation>
Family::Handler on_path(Operation operation) {
  // The operation is captured by value because the handler is kept in the family and runs long
  // after `on_path` has returned. Whatever the operation returns, text or a truth value, becomes
  // the JSON reply.
  return [operation](AppContext&, Invocation call, Responder respond) {
    auto text = required_arg<std::string>(call, "path");
    if (!text) return respond(text.error());
    respond(Reply(Json(operation(*text))));
  };
}

// Hands out a pointer into the services' own data, not a copy, so it is good only while the
// services are. Handlers use it at once and do not keep it.
Result<const path::SystemFolders*> system_folders(AppContext& app) {
  const platform::Services* services = app.services();
  if (!services) return make_error("the user's folders are not available");
  return &services->folders();
}

}  // namespace

// The context goes unused: handlers that need folders or the application's description take them
// from the `AppContext` of each call. A handler answers once on every path, as each failed step
// returns straight after responding with its error.
Family make_path_family(ShellContext&) {
  Family family("path");

  // Written out rather than made with `on_path`, since it takes a second, optional argument.
  family.add("basename", [](AppContext&, Invocation call, Responder respond) {
    auto text = required_arg<std::string>(call, "path");
    if (!text) return respond(text.error());
    auto suffix = optional_arg<std::string>(call, "ext");
    if (!suffix) return respond(suffix.error());
    respond(Reply(Json(path::basename(*text, suffix->value_or("")))));
  });
  family.add("dirname", on_path([](const std::string& p) { return path::dirname(p); }));
  family.add("extname", on_path([](const std::string& p) { return path::extname(p); }));
  family.add("is_absolute", on_path([](const std::string& p) { return path::is_absolute(p); }));
  family.add("normalize", on_path([](const std::string& p) { return path::normalize(p); }));

  family.add("join", [](AppContext&, Invocation call, Responder respond) {
    auto parts = required_arg<std::vector<std::string>>(call, "paths");
    if (!parts) return respond(parts.error());
    respond(Reply(Json(path::join(*parts))));
  });

  // Needs the current folder as well as the parts, so unlike `join` it fails when the platform's
  // services are missing. The arguments are checked first, so a bad call gets its own error.
  family.add("resolve", [](AppContext& app, Invocation call, Responder respond) {
    auto parts = required_arg<std::vector<std::string>>(call, "paths");
    if (!parts) return respond(parts.error());
    auto folders = system_folders(app);
    if (!folders) return respond(folders.error());
    respond(Reply(Json(path::resolve(*parts, (*folders)->current))));
  });

  family.add("resolve_directory", [](AppContext& app, Invocation call, Responder respond) {
    auto name = required_arg<std::string>(call, "directory");
    if (!name) return respond(name.error());
    auto relative = optional_arg<std::string>(call, "path");
    if (!relative) return respond(relative.error());
    // The name is parsed before the folders are fetched, so an unknown kind is reported as such
    // even without services.
    auto kind = path::parse_directory_kind(*name);
    if (!kind) return respond(kind.error());
    auto folders = system_folders(app);
    if (!folders) return respond(folders.error());
    // Can fail for a known kind too, such as a user folder that is not set up.
    auto base = path::directory_path(*kind, **folders, app.description().app_identifier);
    if (!base) return respond(base.error());
    // `relative` is an optional inside a result: the error case was handled above, and an empty
    // optional means the page gave no path. The second dereference below is valid only after this
    // test.
    if (!relative->has_value()) return respond(Reply(Json(path::normalize(*base))));
    respond(Reply(Json(path::join({*base, **relative}))));
  });

  return family;
}

}  // namespace tavrel::shell
