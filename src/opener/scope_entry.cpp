#include "opener/scope_entry.h"

#include <utility>

#include "opener/opener_error.h"

namespace tavrel::opener {

namespace {

using policy::ScopeValue;

const ScopeValue* find_key(const ScopeValue::Map& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

const std::string* string_at(const ScopeValue::Map& map, const char* key) {
  const ScopeValue* value = find_key(map, key);
  return value == nullptr ? nullptr : std::get_if<std::string>(&value->value);
}

std::optional<ProgramRule> parse_program_rule(const ScopeValue::Map& map) {
  const ScopeValue* app = find_key(map, "app");
  if (app == nullptr || std::holds_alternative<std::nullptr_t>(app->value)) {
    return ProgramRule::default_only();
  }
  if (const bool* flag = std::get_if<bool>(&app->value)) {
    return *flag ? ProgramRule::always() : ProgramRule::never();
  }
  if (const std::string* name = std::get_if<std::string>(&app->value)) {
    return ProgramRule::named(*name);
  }
  return std::nullopt;
}

constexpr const char* kNotAnEntry = "expected a map with a string `url` or `path`";
constexpr const char* kBadApp = "`app` must be null, a boolean or a program name";

// Fails with a bare detail text; the callers add the common beginning.
Result<OpenerScopeEntry> parse_entry(const ScopeValue& value) {
  const auto* map = std::get_if<ScopeValue::Map>(&value.value);
  if (map == nullptr) return make_error(kNotAnEntry);
  auto app = parse_program_rule(*map);
  if (const std::string* url = string_at(*map, "url")) {
    if (!app) return make_error(kBadApp);
    return OpenerScopeEntry(UrlEntry{Wildcard(*url), std::move(*app)});
  }
  if (const std::string* path = string_at(*map, "path")) {
    if (!app) return make_error(kBadApp);
    return OpenerScopeEntry(PathEntry{*path, std::move(*app)});
  }
  return make_error(kNotAnEntry);
}

Result<void> append_entries(const std::vector<ScopeValue>& values, const char* list_name,
                            std::vector<OpenerScopeEntry>& out) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto entry = parse_entry(values[i]);
    if (!entry) {
      return scope_error(std::string(list_name) + " entry " + std::to_string(i) + ": " +
                         entry.message());
    }
    out.push_back(std::move(entry).value());
  }
  return {};
}

}  // namespace

bool ProgramRule::admits(const std::optional<std::string>& program) const {
  switch (kind_) {
    case Kind::DefaultOnly:
      return !program.has_value();
    case Kind::Always:
      return true;
    case Kind::Never:
      return false;
    case Kind::Named:
      return program.has_value() && *program == program_;
  }
  return false;
}

Result<OpenerScopeEntry> parse_scope_entry(const ScopeValue& value) {
  auto entry = parse_entry(value);
  if (!entry) return scope_error(entry.message());
  return entry;
}

Result<OpenerScope> parse_scopes(const std::vector<const policy::AccessScope*>& scopes) {
  OpenerScope parsed;
  for (const policy::AccessScope* scope : scopes) {
    if (auto ok = append_entries(scope->allow, "allow", parsed.allow); !ok) return ok.error();
    if (auto ok = append_entries(scope->deny, "deny", parsed.deny); !ok) return ok.error();
  }
  return parsed;
}

}  // namespace tavrel::opener
