#include "policy/policy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace tavrel::policy {

constinit const std::vector<LabelPattern> LabelList::kEmpty{};

PermissionPolicy::Index PermissionPolicy::make_index(const GrantMap& allowed,
                                                     const GrantMap& denied) {
  Index index;
  for (const auto& [command, grants] : allowed) {
    if (grants.size() > GrantSelection::kMaxGrants) {
      throw std::invalid_argument("policy: more than " +
                                  std::to_string(GrantSelection::kMaxGrants) + " grants for " +
                                  command);
    }
    // Denied wins over allowed, whatever the grants: a denied command is simply not found.
    if (denied.find(command) != denied.end()) continue;
    index.entries.push_back({index.keys.size(), command.size(), &grants});
    index.keys += command;
  }
  return index;
}

PermissionPolicy::PermissionPolicy(GrantMap allowed, GrantMap denied,
                                   std::map<std::uint64_t, AccessScope> grant_scopes,
                                   ScopeMap family_scopes, bool app_commands_checked,
                                   PermissionCatalog catalog)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      grant_scopes_(std::move(grant_scopes)),
      family_scopes_(std::move(family_scopes)),
      app_commands_checked_(app_commands_checked),
      catalog_(std::move(catalog)),
      index_(make_index(allowed_, denied_)) {}

namespace {

// Remembers, within one lookup, the outcome of each compiled pattern already tested against the
// page: a command reached twice holds the same patterns twice, and the page does not change.
class PatternResults {
 public:
  bool test(const url::UrlPattern& pattern, const url::Url& page) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (seen_[i].pattern == &pattern) return seen_[i].result;
    }
    const bool result = pattern.test(page);
    if (count_ < seen_.size()) seen_[count_++] = {&pattern, result};
    return result;
  }

 private:
  struct Seen {
    const url::UrlPattern* pattern;
    bool result;
  };
  // Left uninitialised: only the first count_ are read, and a lookup must not pay to clear them.
  std::array<Seen, 8> seen_;
  std::size_t count_ = 0;
};

bool any_matches(const LabelList& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const LabelPattern& p) { return p.matches(label); });
}

bool applies(const CommandGrant& grant, std::string_view window_label,
             std::string_view webview_label, const RequestOrigin& origin,
             PatternResults& patterns) {
  // Cheapest test first: the kind of origin, then the labels, and the URL pattern last.
  const bool local_grant = std::holds_alternative<OriginLocal>(grant.origin);
  if (local_grant != std::holds_alternative<RequestLocal>(origin)) return false;
  if (!any_matches(grant.webviews, webview_label) && !any_matches(grant.windows, window_label)) {
    return false;
  }
  if (local_grant) return true;
  const OriginPattern& pattern = std::get<OriginRemote>(grant.origin).pattern;
  return pattern.pattern != nullptr &&
         patterns.test(*pattern.pattern, std::get<RequestRemote>(origin).url);
}

}  // namespace

bool grant_applies(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const RequestOrigin& origin) {
  PatternResults patterns;
  return applies(grant, window_label, webview_label, origin, patterns);
}

std::optional<GrantSelection> PermissionPolicy::find_grants(std::string_view command,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const RequestOrigin& origin) const {
  std::lock_guard lock(mutex_);
  const std::string_view keys = index_.keys;
  const auto key_of = [keys](const IndexEntry& entry) {
    return keys.substr(entry.begin, entry.size);
  };
  const auto& entries = index_.entries;
  auto it = std::lower_bound(
      entries.begin(), entries.end(), command,
      [&](const IndexEntry& entry, std::string_view key) { return key_of(entry) < key; });
  if (it == entries.end() || key_of(*it) != command) return std::nullopt;
  const std::vector<CommandGrant>& grants = *it->grants;
  PatternResults patterns;
  std::uint64_t kept = 0;
  for (std::size_t i = 0; i < grants.size(); ++i) {
    if (applies(grants[i], window_label, webview_label, origin, patterns)) {
      kept |= std::uint64_t{1} << i;
    }
  }
  if (kept == 0) return std::nullopt;
  return GrantSelection(&grants, kept);
}

}  // namespace tavrel::policy
