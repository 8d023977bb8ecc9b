#pragma once
// Finding the resources that a page names by id in its arguments. Every lookup is confined to the
// calling web view's own table.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_context.h"
#include "shell/args.h"
#include "shell/resource_table.h"

namespace tavrel::shell {

inline Result<ResourceTable*> resource_table(AppContext& app) {
  ResourceTable* table = app.resources();
  if (!table) return make_error("resources are not available");
  return table;
}

// A resource id argument. Ids beyond the table's range name no resource.
inline Result<ResourceId> rid_arg(const Invocation& call, std::string_view key) {
  auto rid = required_arg<std::uint64_t>(call, key);
  if (!rid) return rid.error();
  if (*rid > std::numeric_limits<ResourceId>::max()) {
    return make_error("resource id " + std::to_string(*rid) + " is not open");
  }
  return static_cast<ResourceId>(*rid);
}

// The resource of type T under the id in `key`; `what` names T in the error ("an image").
template <typename T>
Result<std::shared_ptr<T>> resource_arg(AppContext& app, const Invocation& call,
                                        std::string_view key, std::string_view what) {
  auto table = resource_table(app);
  if (!table) return table.error();
  auto rid = rid_arg(call, key);
  if (!rid) return rid.error();
  auto object = (*table)->get<T>(call.caller.webview_label, *rid);
  if (!object) {
    return make_error("resource id " + std::to_string(*rid) + " is not " + std::string(what));
  }
  return object;
}

}  // namespace tavrel::shell
