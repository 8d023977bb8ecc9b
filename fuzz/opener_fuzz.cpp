// The opener's handling of outside input: command arguments and scope entries as JSON, and path
// strings, on arbitrary bytes. Besides not crashing, the lexical path rules must keep their
// promises on every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "opener/admission.h"
#include "opener/commands.h"
#include "opener/lexical_path.h"
#include "opener/reveal_items.h"
#include "opener/scope_entry.h"
#include "opener/simplify_verbatim.h"

namespace {

using tavrel::Result;
using tavrel::policy::AccessScope;
using tavrel::policy::ScopeValue;
using Json = nlohmann::json;

// Answers every request with success and does nothing.
class IdleDesktop : public tavrel::shell::platform::Desktop {
 public:
  Result<void> launch(const std::string&, const std::string&) override { return {}; }
  Result<void> open_default(const std::string&) override { return {}; }
  Result<void> open_folder(const std::string&) override { return {}; }
  Result<void> show_items(const std::string&, const std::vector<std::string>&) override {
    return {};
  }
};

void check(bool condition) {
  if (!condition) std::abort();
}

ScopeValue to_scope_value(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean:
      return ScopeValue{json.get<bool>()};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return ScopeValue{json.get<double>()};
    case Json::value_t::string:
      return ScopeValue{json.get<std::string>()};
    case Json::value_t::array: {
      ScopeValue::List list;
      for (const Json& item : json)
        list.push_back(to_scope_value(item));
      return ScopeValue{std::move(list)};
    }
    case Json::value_t::object: {
      ScopeValue::Map map;
      for (const auto& [key, value] : json.items())
        map.emplace(key, to_scope_value(value));
      return ScopeValue{std::move(map)};
    }
    default:
      return ScopeValue{nullptr};
  }
}

void check_lexical(std::string_view text) {
  const std::string normalized = tavrel::opener::normalize_absolute("/" + std::string(text));
  check(!normalized.empty() && normalized.front() == '/');
  check(normalized == "/" || normalized.back() != '/');
  check(normalized.find("//") == std::string::npos);
  check(normalized.find("/./") == std::string::npos && !normalized.ends_with("/."));
  check(normalized.find("/../") == std::string::npos && !normalized.ends_with("/.."));
  check(tavrel::opener::normalize_absolute(normalized) == normalized);
  if (auto parent = tavrel::opener::parent_folder(normalized)) {
    check(normalized.starts_with(*parent) && normalized.size() > parent->size());
  } else {
    check(normalized == "/");
  }
}

void check_verbatim(const std::uint8_t* data, std::size_t size) {
  std::u16string path;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    path.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::u16string simplified = tavrel::opener::simplify_verbatim(path);
  check(simplified == path || (path.starts_with(u"\\\\?\\") && simplified == path.substr(4)));
}

void run_commands(const Json& args, const AccessScope& family) {
  IdleDesktop desktop;
  tavrel::opener::ScopeSources sources{nullptr, &family};
  for (const char* command : {"open_url", "open_path", "reveal_item_in_dir"}) {
    tavrel::shell::Invocation call{command, args, {}, {}};
    tavrel::shell::Reply reply = std::string_view(command) == "open_url"
                                     ? tavrel::opener::run_open_url(sources, desktop, call)
                                 : std::string_view(command) == "open_path"
                                     ? tavrel::opener::run_open_path(sources, {}, desktop, call)
                                     : tavrel::opener::run_reveal_item_in_dir(desktop, call);
    check(!reply.ok() ? !reply.message().empty() : reply->is_null());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_lexical(text);
  check_verbatim(data, size);
  (void)tavrel::opener::normalize_reveal_path(text);

  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;

  // The input as a scope: a list is the allow list, anything else one allow and one deny entry.
  AccessScope scope;
  if (json.is_array()) {
    for (const Json& item : json)
      scope.allow.push_back(to_scope_value(item));
  } else {
    scope.allow.push_back(to_scope_value(json));
    scope.deny.push_back(to_scope_value(json));
  }
  if (auto parsed = tavrel::opener::parse_scopes({&scope})) {
    const std::string probe = json.is_string() ? json.get<std::string>() : json.dump();
    (void)tavrel::opener::admit_url(*parsed, probe, std::nullopt);
    (void)tavrel::opener::admit_path(*parsed, probe, std::string("x"), true);
  } else {
    check(parsed.message().starts_with("error deserializing scope: "));
  }

  // The input as a command's arguments, under the input's scope and under the program's.
  const auto url = [](const char* pattern) {
    return ScopeValue{ScopeValue::Map{{"url", ScopeValue{std::string(pattern)}}}};
  };
  const AccessScope program{{url("mailto:*"), url("tel:*"), url("http://*"), url("https://*")}, {}};
  run_commands(json, program);
  run_commands(json, scope);
  return 0;
}
