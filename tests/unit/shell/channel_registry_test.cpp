// Streaming channels: order, bounds, ends, ownership by web view and lifetime.

#include "shell/channel_registry.h"

#include <gtest/gtest.h>

#include "shell/command.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "shell/command.h"

namespace tavrel::shell {
namespace {

ChannelChunk json_chunk(Json value) {
  return ChannelChunk(std::in_place_type<Json>, std::move(value));
}

ChannelRead must_fetch(ChannelRegistry& registry, std::string_view webview, ChannelId id) {
  auto read = registry.fetch(webview, id);
  EXPECT_TRUE(read.has_value()) << "channel " << id << " of " << webview;
  return read ? std::move(*read) : ChannelRead{};
}

void must_push(ChannelRegistry& registry, std::string_view webview, ChannelId id,
               ChannelChunk chunk) {
  auto pushed = registry.push(webview, id, std::move(chunk));
  EXPECT_TRUE(pushed.ok()) << (pushed.ok() ? "" : pushed.message());
}

TEST(ChannelRegistry, ChunksArriveInOrderUntilTheEnd) {
  ChannelRegistry registry;
  const ChannelId id = registry.open("main");
  must_push(registry, "main", id, json_chunk(1));
  must_push(registry, "main", id, ChannelBytes{0, 7, 255});
  must_push(registry, "main", id, json_chunk({{"done", false}}));

  ChannelRead first = must_fetch(registry, "main", id);
  ASSERT_EQ(first.chunks.size(), 3u);
  EXPECT_EQ(std::get<Json>(first.chunks[0]), Json(1));
  EXPECT_EQ(std::get<ChannelBytes>(first.chunks[1]), (ChannelBytes{0, 7, 255}));
  EXPECT_EQ(std::get<Json>(first.chunks[2]), (Json{{"done", false}}));
  EXPECT_FALSE(first.ended);

  // Fetched chunks are gone; an open channel with nothing new reads empty.
  ChannelRead idle = must_fetch(registry, "main", id);
  EXPECT_TRUE(idle.chunks.empty());
  EXPECT_FALSE(idle.ended);

  must_push(registry, "main", id, json_chunk("last"));
  ASSERT_TRUE(registry.close("main", id).ok());
  ChannelRead last = must_fetch(registry, "main", id);
  ASSERT_EQ(last.chunks.size(), 1u);
  EXPECT_EQ(std::get<Json>(last.chunks[0]), Json("last"));
  EXPECT_TRUE(last.ended);

  // The read that reported the end took the channel with it.
  EXPECT_FALSE(registry.fetch("main", id).has_value());
  EXPECT_EQ(registry.count("main"), 0u);
}

TEST(ChannelRegistry, AProducerThatOverrunsTheBoundIsRefusedAndLosesNothingBuffered) {
  ChannelRegistry registry(3);
  const ChannelId id = registry.open("main");
  for (int i = 0; i < 3; ++i)
    must_push(registry, "main", id, json_chunk(i));
  auto overrun = registry.push("main", id, json_chunk(3));
  ASSERT_FALSE(overrun.ok());
  EXPECT_EQ(overrun.message(),
            "channel " + std::to_string(id) + " is full: 3 chunks are waiting to be fetched");

  ChannelRead read = must_fetch(registry, "main", id);
  ASSERT_EQ(read.chunks.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::get<Json>(read.chunks[i]), Json(i));
  // Fetching makes room again.
  must_push(registry, "main", id, json_chunk(3));
  EXPECT_EQ(std::get<Json>(must_fetch(registry, "main", id).chunks.at(0)), Json(3));
}

TEST(ChannelRegistry, AnEndedChannelTakesNothingMore) {
  ChannelRegistry registry;
  const ChannelId id = registry.open("main");
  ASSERT_TRUE(registry.close("main", id).ok());
  const std::string ended = "channel " + std::to_string(id) + " has ended";
  auto push = registry.push("main", id, json_chunk(1));
  ASSERT_FALSE(push.ok());
  EXPECT_EQ(push.message(), ended);
  auto again = registry.close("main", id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), ended);
  ChannelRead read = must_fetch(registry, "main", id);
  EXPECT_TRUE(read.chunks.empty());
  EXPECT_TRUE(read.ended);
}

TEST(ChannelRegistry, AChannelBelongsToItsWebViewOnly) {
  ChannelRegistry registry;
  const ChannelId id = registry.open("main");
  must_push(registry, "main", id, json_chunk("secret"));

  EXPECT_FALSE(registry.fetch("other", id).has_value());
  const std::string not_found = "channel " + std::to_string(id) + " not found";
  auto push = registry.push("other", id, json_chunk("forged"));
  ASSERT_FALSE(push.ok());
  EXPECT_EQ(push.message(), not_found);
  auto close = registry.close("other", id);
  ASSERT_FALSE(close.ok());
  EXPECT_EQ(close.message(), not_found);
  registry.clear("other");

  // The refused calls took and added nothing.
  ChannelRead read = must_fetch(registry, "main", id);
  ASSERT_EQ(read.chunks.size(), 1u);
  EXPECT_EQ(std::get<Json>(read.chunks[0]), Json("secret"));
  EXPECT_FALSE(read.ended);
}

TEST(ChannelRegistry, ClearingAWebViewDropsItsChannelsAndIdsAreNotReused) {
  ChannelRegistry registry;
  const ChannelId first = registry.open("main");
  const ChannelId second = registry.open("main");
  const ChannelId others = registry.open("other");
  must_push(registry, "main", first, json_chunk(1));
  EXPECT_EQ(registry.count("main"), 2u);

  registry.clear("main");
  EXPECT_EQ(registry.count("main"), 0u);
  EXPECT_EQ(registry.count("other"), 1u);
  EXPECT_FALSE(registry.fetch("main", first).has_value());
  EXPECT_FALSE(registry.fetch("main", second).has_value());
  auto late = registry.push("main", second, json_chunk(2));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.message(), "channel " + std::to_string(second) + " not found");

  // The next page's channel never answers to an id of the page before.
  const ChannelId next = registry.open("main");
  EXPECT_NE(next, first);
  EXPECT_NE(next, second);
  EXPECT_NE(next, others);
  EXPECT_FALSE(registry.fetch("main", first).has_value());
}

TEST(ChannelRegistry, AProducerThreadAndAFetchingPageSeeEveryChunkInOrder) {
  constexpr int kChunks = 5000;
  ChannelRegistry registry(16);
  const ChannelId id = registry.open("main");
  std::thread producer([&] {
    for (int i = 0; i < kChunks;) {
      // A full channel is the producer's cue to wait for the page.
      if (registry.push("main", id, json_chunk(i)).ok()) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
    EXPECT_TRUE(registry.close("main", id).ok());
  });
  std::vector<int> received;
  for (bool ended = false; !ended;) {
    auto read = registry.fetch("main", id);
    if (!read) {
      ADD_FAILURE() << "the channel went away before its end";
      break;
    }
    for (const ChannelChunk& chunk : read->chunks)
      received.push_back(std::get<Json>(chunk).get<int>());
    ended = read->ended;
    if (read->chunks.empty()) std::this_thread::yield();
  }
  producer.join();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kChunks));
  for (int i = 0; i < kChunks; ++i)
    ASSERT_EQ(received[i], i);
}

}  // namespace
}  // namespace tavrel::shell
