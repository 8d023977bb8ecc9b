// Per-web-view resources: typed lookup, isolation between web views, closing and clearing, and
// the documents that objects are added for.

#include "shell/resource_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavrel::shell {
namespace {

struct Image {
  int width;
};

TEST(ResourceTable, TypedLookupWithinItsWebView) {
  ResourceTable table;
  const ResourceId id = table.add("main", std::make_shared<Image>(Image{32}));
  auto found = table.get<Image>("main", id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->width, 32);
  EXPECT_FALSE(table.get<std::string>("main", id));  // another type
  EXPECT_FALSE(table.get<Image>("other", id));       // another web view
  EXPECT_FALSE(table.get<Image>("main", id + 1));    // unknown id
}

TEST(ResourceTable, IdsAreUniqueAcrossWebViews) {
  ResourceTable table;
  const ResourceId a = table.add("main", std::make_shared<Image>(Image{1}));
  const ResourceId b = table.add("other", std::make_shared<Image>(Image{2}));
  EXPECT_NE(a, b);
}

TEST(ResourceTable, CloseDropsOneObject) {
  ResourceTable table;
  auto image = std::make_shared<Image>(Image{1});
  std::weak_ptr<Image> watch = image;
  const ResourceId id = table.add("main", std::move(image));
  EXPECT_FALSE(table.close("other", id));
  EXPECT_TRUE(table.close("main", id));
  EXPECT_FALSE(table.close("main", id));
  EXPECT_TRUE(watch.expired());
}

TEST(ResourceTable, ClearDropsTheWebViewsObjectsOnly) {
  ResourceTable table;
  auto mine = std::make_shared<Image>(Image{1});
  std::weak_ptr<Image> watch = mine;
  table.add("main", std::move(mine));
  table.add("main", std::make_shared<Image>(Image{2}));
  const ResourceId kept = table.add("other", std::make_shared<Image>(Image{3}));
  table.clear("main");
  EXPECT_EQ(table.count("main"), 0u);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(table.get<Image>("other", kept));
}

TEST(ResourceTable, AnObjectForAnEndedDocumentIsNotAdded) {
  ResourceTable table;
  const std::uint64_t first = table.document("main");
  EXPECT_EQ(table.document("other"), first);
  ASSERT_TRUE(table.add_to_document("main", first, std::make_shared<Image>(Image{1})));

  table.clear("main");
  const std::uint64_t second = table.document("main");
  EXPECT_NE(second, first);
  EXPECT_EQ(table.document("other"), first);  // other web views' documents go on
  // A command that started for the first document and finishes now adds nothing, and the object
  // it made is released at once.
  auto late = std::make_shared<Image>(Image{2});
  std::weak_ptr<Image> watch = late;
  EXPECT_EQ(table.add_to_document("main", first, std::move(late)), std::nullopt);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(table.count("main"), 0u);

  auto current = table.add_to_document("main", second, std::make_shared<Image>(Image{3}));
  ASSERT_TRUE(current);
  EXPECT_EQ(table.get<Image>("main", *current)->width, 3);
  EXPECT_TRUE(table.add_to_document("other", first, std::make_shared<Image>(Image{4})));
  // Clearing a web view that holds nothing still ends its document.
  table.clear("idle");
  EXPECT_NE(table.document("idle"), first);
}

}  // namespace
}  // namespace tavrel::shell
