#include "shell/resource_table.h"

#include <utility>

namespace tavrel::shell {

ResourceId ResourceTable::add_erased(std::string_view webview_label, std::type_index type,
                                     std::shared_ptr<void> object) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_id_++;
  auto it = tables_.find(webview_label);
  if (it == tables_.end())
    it = tables_.emplace(std::string(webview_label), decltype(it->second){}).first;
  it->second.emplace(id, std::make_shared<const Entry>(Entry{type, std::move(object)}));
  return id;
}

std::shared_ptr<const ResourceTable::Entry> ResourceTable::find(std::string_view webview_label,
                                                                ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto table = tables_.find(webview_label);
  if (table == tables_.end()) return nullptr;
  auto entry = table->second.find(id);
  return entry == table->second.end() ? nullptr : entry->second;
}

bool ResourceTable::close(std::string_view webview_label, ResourceId id) {
  std::shared_ptr<const Entry> dropped;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto table = tables_.find(webview_label);
  if (table == tables_.end()) return false;
  auto entry = table->second.find(id);
  if (entry == table->second.end()) return false;
  dropped = std::move(entry->second);
  table->second.erase(entry);
  return true;
}

void ResourceTable::clear(std::string_view webview_label) {
  std::map<ResourceId, std::shared_ptr<const Entry>> dropped;
  {
    std::lock_guard lock(mutex_);
    auto table = tables_.find(webview_label);
    if (table == tables_.end()) return;
    dropped = std::move(table->second);
    tables_.erase(table);
  }
}

std::size_t ResourceTable::count(std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  auto table = tables_.find(webview_label);
  return table == tables_.end() ? 0 : table->second.size();
}

}  // namespace tavrel::shell
