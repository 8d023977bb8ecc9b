#pragma once
// The compiled-in, deny-by-default permission policy and its lookup.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/catalog.h"
#include "policy/types.h"

namespace tavrel::policy {

// The grants of one command that apply to a request, in stored order: the policy's own list of
// the command's grants and which of them were kept. Finding it allocates nothing; it stays valid
// while the policy it came from lives, and copies() hands the grants out on their own.
class GrantSelection {
 public:
  // The most grants one command may hold; the policy refuses a longer list when it is built.
  static constexpr std::size_t kMaxGrants = 64;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CommandGrant;
    using difference_type = std::ptrdiff_t;
    using pointer = const CommandGrant*;
    using reference = const CommandGrant&;

    iterator() = default;
    reference operator*() const { return (*all_)[index_]; }
    pointer operator->() const { return &(*all_)[index_]; }
    iterator& operator++() {
      index_ = next(index_ + 1);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

   private:
    friend class GrantSelection;
    iterator(const std::vector<CommandGrant>* all, std::uint64_t kept, std::size_t index)
        : all_(all), kept_(kept), index_(next(index)) {}
    std::size_t next(std::size_t from) const {
      const std::uint64_t rest = from >= kMaxGrants ? 0 : kept_ >> from;
      return rest == 0 ? kMaxGrants : from + static_cast<std::size_t>(std::countr_zero(rest));
    }
    const std::vector<CommandGrant>* all_ = nullptr;
    std::uint64_t kept_ = 0;
    std::size_t index_ = kMaxGrants;
  };

  iterator begin() const { return iterator(all_, kept_, 0); }
  iterator end() const { return iterator(all_, kept_, kMaxGrants); }
  std::size_t size() const { return static_cast<std::size_t>(std::popcount(kept_)); }
  bool empty() const { return kept_ == 0; }
  std::vector<CommandGrant> copies() const { return {begin(), end()}; }

 private:
  friend class PermissionPolicy;
  GrantSelection(const std::vector<CommandGrant>* all, std::uint64_t kept)
      : all_(all), kept_(kept) {}
  const std::vector<CommandGrant>* all_;
  std::uint64_t kept_;  // bit i: grant i of *all_ applies
};

class PermissionPolicy {
 public:
  using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
  using ScopeMap = std::map<std::string, AccessScope, std::less<>>;

  PermissionPolicy(GrantMap allowed, GrantMap denied,
                   std::map<std::uint64_t, AccessScope> grant_scopes, ScopeMap family_scopes,
                   bool app_commands_checked, PermissionCatalog catalog);
  PermissionPolicy(const PermissionPolicy&) = delete;
  PermissionPolicy& operator=(const PermissionPolicy&) = delete;

  // The grants of `allowed` that apply, in stored order, or nothing. Takes the policy's lock for
  // the lookup only; one ordered-map lookup answers both "denied" and "allowed".
  std::optional<GrantSelection> find_grants(std::string_view command, std::string_view window_label,
                                            std::string_view webview_label,
                                            const RequestOrigin& origin) const;

  const GrantMap& allowed() const { return allowed_; }
  const GrantMap& denied() const { return denied_; }
  const std::map<std::uint64_t, AccessScope>& grant_scopes() const { return grant_scopes_; }
  const ScopeMap& family_scopes() const { return family_scopes_; }
  bool app_commands_checked() const { return app_commands_checked_; }
  const PermissionCatalog& catalog() const { return catalog_; }

 private:
  const GrantMap allowed_;
  const GrantMap denied_;
  const std::map<std::uint64_t, AccessScope> grant_scopes_;
  const ScopeMap family_scopes_;
  const bool app_commands_checked_;
  const PermissionCatalog catalog_;
  // The identifiers of `allowed` that `denied` does not hold, with their grants: an ordered map
  // kept flat, in order, its keys side by side in one buffer, so a lookup's binary search reads
  // few cache lines.
  struct IndexEntry {
    std::size_t begin;  // the command's place in Index::keys (offsets survive moving the buffer)
    std::size_t size;
    const std::vector<CommandGrant>* grants;
  };
  struct Index {
    std::string keys;
    std::vector<IndexEntry> entries;
  };
  static Index make_index(const GrantMap& allowed, const GrantMap& denied);
  const Index index_;
  // Nothing writes after construction; the lock keeps each lookup a single guarded step, so a
  // future writer cannot race a reader.
  mutable std::mutex mutex_;
};

// Whether one grant applies to a request: its origin condition holds, and one of its webview
// patterns matches the webview label or one of its window patterns matches the window label.
bool grant_applies(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const RequestOrigin& origin);

}  // namespace tavrel::policy
