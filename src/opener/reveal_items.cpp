#include "opener/reveal_items.h"

#include <unordered_map>

#include "base/system/system.h"
#include "opener/lexical_path.h"
#include "opener/opener_error.h"

namespace tavrel::opener {

Result<std::string> normalize_reveal_path(std::string_view path) {
  if (path.empty()) return make_error(std::string(kEmptyPathText));
  // A C string would end at the NUL and name some other file.
  if (path.find('\0') != std::string_view::npos) return make_error(std::string(kNulText));
  auto absolute = make_absolute(path);
  if (!absolute) return absolute.error();
  system::FileKind kind{};
  if (system::query_file(*absolute, kind) != 0) return make_error(std::string(kMissingPathText));
  return absolute;
}

Result<std::vector<RevealGroup>> plan_reveal(const std::vector<std::string>& paths) {
  std::vector<std::string> items;
  items.reserve(paths.size());
  for (const std::string& path : paths) {
    auto item = normalize_reveal_path(path);
    if (!item) return item.error();
    items.push_back(std::move(item).value());
  }

  std::vector<RevealGroup> groups;
  std::unordered_map<std::string, std::size_t> group_of_folder;
  for (std::string& item : items) {
    auto folder = parent_folder(item);
    if (!folder) return missing_parent(item);
    auto [it, added] = group_of_folder.try_emplace(*folder, groups.size());
    if (added) groups.push_back(RevealGroup{std::move(*folder), {}});
    groups[it->second].items.push_back(std::move(item));
  }
  return groups;
}

Result<void> reveal_items(shell::platform::Desktop& desktop,
                          const std::vector<std::string>& paths) {
  auto groups = plan_reveal(paths);
  if (!groups) return groups.error();
  for (const RevealGroup& group : *groups) {
    if (auto shown = desktop.show_items(group.folder, group.items); !shown) return shown;
  }
  return {};
}

}  // namespace tavrel::opener
