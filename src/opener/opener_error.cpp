#include "opener/opener_error.h"

#include "base/system/system.h"

namespace tavrel::opener {

namespace {

std::string with_program(const std::optional<std::string>& program) {
  return program ? " with " + *program : std::string();
}

}  // namespace

Error url_not_allowed(std::string_view url, const std::optional<std::string>& program) {
  return make_error("Not allowed to open url " + std::string(url) + with_program(program));
}

Error path_not_allowed(std::string_view path, const std::optional<std::string>& program) {
  return make_error("Not allowed to open path " + std::string(path) + with_program(program));
}

Error missing_parent(std::string_view path) {
  return make_error("Path doesn't have a parent: " + std::string(path));
}

Error relative_path(std::string_view path) {
  return make_error("cannot open a relative path: " + std::string(path));
}

Error os_error(int error_number) {
  return make_error(system::describe_error(error_number));
}

Error scope_error(std::string_view detail) {
  return make_error("error deserializing scope: " + std::string(detail));
}

}  // namespace tavrel::opener
