#include "shell/resource_table.h"

#include <utility>

namespace tavrel::shell {

std::optional<ResourceId> ResourceTable::add_erased(std::string_view webview_label,
                                                    std::optional<std::uint64_t> document,
                                                    std::type_index type,
                                                    std::shared_ptr<void> object) {
  std::lock_guard lock(mutex_);
  // Checked under the same lock as clear() counts, so an object is never added after its
  // document's end has dropped the others.
  if (document && *document != current_document(webview_label)) return std::nullopt;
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

std::uint64_t ResourceTable::current_document(std::string_view webview_label) const {
  auto ended = ended_documents_.find(webview_label);
  return ended == ended_documents_.end() ? 0 : ended->second;
}

std::uint64_t ResourceTable::document(std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  return current_document(webview_label);
}

void ResourceTable::clear(std::string_view webview_label) {
  std::map<ResourceId, std::shared_ptr<const Entry>> dropped;
  {
    std::lock_guard lock(mutex_);
    auto ended = ended_documents_.find(webview_label);
    if (ended == ended_documents_.end()) {
      ended_documents_.emplace(std::string(webview_label), 1);
    } else {
      ++ended->second;
    }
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
