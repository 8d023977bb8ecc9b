#include "shell/channel_registry.h"

#include <utility>

namespace tavrel::shell {

std::string channel_not_found_message(std::uint64_t id) {
  return "channel " + std::to_string(id) + " not found";
}

ChannelRegistry::ChannelRegistry(std::size_t max_buffered_chunks)
    : max_buffered_chunks_(max_buffered_chunks) {}

ChannelId ChannelRegistry::open(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  const ChannelId id = next_id_++;
  auto views = channels_.find(webview_label);
  if (views == channels_.end()) views = channels_.try_emplace(std::string(webview_label)).first;
  views->second.emplace(id, Channel{});
  return id;
}

ChannelRegistry::Channel* ChannelRegistry::find(std::string_view webview_label, ChannelId id) {
  auto views = channels_.find(webview_label);
  if (views == channels_.end()) return nullptr;
  auto channel = views->second.find(id);
  return channel == views->second.end() ? nullptr : &channel->second;
}

Result<void> ChannelRegistry::push(std::string_view webview_label, ChannelId id,
                                   ChannelChunk chunk) {
  std::lock_guard lock(mutex_);
  Channel* channel = find(webview_label, id);
  if (!channel) return make_error(channel_not_found_message(id));
  if (channel->ended) return make_error("channel " + std::to_string(id) + " has ended");
  if (channel->buffered.size() >= max_buffered_chunks_) {
    return make_error("channel " + std::to_string(id) + " is full: " +
                      std::to_string(max_buffered_chunks_) + " chunks are waiting to be fetched");
  }
  channel->buffered.push_back(std::move(chunk));
  return {};
}

Result<void> ChannelRegistry::close(std::string_view webview_label, ChannelId id) {
  std::lock_guard lock(mutex_);
  Channel* channel = find(webview_label, id);
  if (!channel) return make_error(channel_not_found_message(id));
  if (channel->ended) return make_error("channel " + std::to_string(id) + " has ended");
  channel->ended = true;
  return {};
}

std::optional<ChannelRead> ChannelRegistry::fetch(std::string_view webview_label, ChannelId id) {
  std::lock_guard lock(mutex_);
  auto views = channels_.find(webview_label);
  if (views == channels_.end()) return std::nullopt;
  auto channel = views->second.find(id);
  if (channel == views->second.end()) return std::nullopt;
  ChannelRead read;
  read.chunks.reserve(channel->second.buffered.size());
  for (ChannelChunk& chunk : channel->second.buffered)
    read.chunks.push_back(std::move(chunk));
  channel->second.buffered.clear();
  read.ended = channel->second.ended;
  // Everything has been delivered and nothing more will come.
  if (read.ended) {
    views->second.erase(channel);
    if (views->second.empty()) channels_.erase(views);
  }
  return read;
}

void ChannelRegistry::clear(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  auto views = channels_.find(webview_label);
  if (views != channels_.end()) channels_.erase(views);
}

std::size_t ChannelRegistry::count(std::string_view webview_label) const {
  std::lock_guard lock(mutex_);
  auto views = channels_.find(webview_label);
  return views == channels_.end() ? 0 : views->second.size();
}

}  // namespace tavrel::shell
