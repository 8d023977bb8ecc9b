#pragma once
// Streaming channels from host commands to the page that called them. A command opens a channel
// for the calling web view, hands its id to the page and pushes chunks (JSON values or bytes) as
// they come; the page fetches what is buffered by id until the channel has ended. Each channel
// belongs to one web view and goes when that view's page navigates away or the view is destroyed.
// Safe to use from any thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tavrel::shell {

using ChannelId = std::uint32_t;
using ChannelBytes = std::vector<std::uint8_t>;
using ChannelChunk = std::variant<nlohmann::json, ChannelBytes>;

// What one fetch takes out of a channel: the chunks buffered so far, oldest first, and whether
// the producer has closed it (nothing further will come).
struct ChannelRead {
  std::vector<ChannelChunk> chunks;
  bool ended = false;
};

class ChannelRegistry {
 public:
  static constexpr std::size_t kDefaultMaxBufferedChunks = 1024;

  // `max_buffered_chunks` bounds each channel's buffer, so that a producer faster than its page
  // cannot grow the host's memory without limit.
  explicit ChannelRegistry(std::size_t max_buffered_chunks = kDefaultMaxBufferedChunks);

  // A new channel owned by the web view. Ids are never reused, so an id kept from an earlier page
  // never names a later page's channel.
  ChannelId open(std::string_view webview_label);

  // Appends one chunk. Fails when the channel is gone (its page went away), has been closed, or
  // already holds the maximum of unfetched chunks; the chunk is then not added.
  Result<void> push(std::string_view webview_label, ChannelId id, ChannelChunk chunk);
  // Marks the channel's end. Fails when the channel is gone or was already closed.
  Result<void> close(std::string_view webview_label, ChannelId id);

  // Takes every buffered chunk, or nothing when the web view owns no such channel. The read that
  // reports the end removes the channel.
  std::optional<ChannelRead> fetch(std::string_view webview_label, ChannelId id);

  // Drops every channel of the web view.
  void clear(std::string_view webview_label);
  std::size_t count(std::string_view webview_label) const;
  std::size_t max_buffered_chunks() const { return max_buffered_chunks_; }

 private:
  struct Channel {
    std::deque<ChannelChunk> buffered;
    bool ended = false;
  };
  Channel* find(std::string_view webview_label, ChannelId id);

  const std::size_t max_buffered_chunks_;
  mutable std::mutex mutex_;
  ChannelId next_id_ = 1;
  std::map<std::string, std::map<ChannelId, Channel>, std::less<>> channels_;
};

// The text of a fetch or push for a channel that the web view does not own.
std::string channel_not_found_message(std::uint64_t id);

}  // namespace tavrel::shell
