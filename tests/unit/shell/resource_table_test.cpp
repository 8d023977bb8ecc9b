// Per-web-view resources: typed lookup, isolation between web views, closing and clearing.

#include "shell/resource_table.h"

#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace tavrel::shell
