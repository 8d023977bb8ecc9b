#pragma once
// Objects that page commands create and refer to by number (images, menus, ...). Each belongs to
// the web view whose page created it and is dropped when that page navigates away or the web view
// is destroyed. Safe to use from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

namespace tavrel::shell {

using ResourceId = std::uint32_t;

class ResourceTable {
 public:
  template <typename T>
  ResourceId add(std::string_view webview_label, std::shared_ptr<T> object) {
    return *add_erased(webview_label, std::nullopt, std::type_index(typeid(T)), std::move(object));
  }
  // Which of the web view's documents is current: the count of its documents that have ended.
  std::uint64_t document(std::string_view webview_label) const;
  // Adds `object` for the web view's document numbered `document` (as document() gave it while
  // that document was current); nothing when that document has ended since, as happens to a
  // command that finishes after its page navigated away.
  template <typename T>
  std::optional<ResourceId> add_to_document(std::string_view webview_label, std::uint64_t document,
                                            std::shared_ptr<T> object) {
    return add_erased(webview_label, document, std::type_index(typeid(T)), std::move(object));
  }
  // The object, or null when the id is unknown to this web view or holds another type.
  template <typename T>
  std::shared_ptr<T> get(std::string_view webview_label, ResourceId id) const {
    auto entry = find(webview_label, id);
    if (!entry || entry->type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(entry->object);
  }
  // Drops one object; false when the web view holds no such id.
  bool close(std::string_view webview_label, ResourceId id);
  // Drops every object of the web view: its document has ended.
  void clear(std::string_view webview_label);
  std::size_t count(std::string_view webview_label) const;

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;
  };
  std::optional<ResourceId> add_erased(std::string_view webview_label,
                                       std::optional<std::uint64_t> document, std::type_index type,
                                       std::shared_ptr<void> object);
  std::uint64_t current_document(std::string_view webview_label) const;  // with the lock held
  std::shared_ptr<const Entry> find(std::string_view webview_label, ResourceId id) const;

  mutable std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::map<std::string, std::map<ResourceId, std::shared_ptr<const Entry>>, std::less<>> tables_;
  std::map<std::string, std::uint64_t, std::less<>> ended_documents_;
};

}  // namespace tavrel::shell
