/*
 * Checks that a built description carries the compiled-in default icon, unchanged and not fully
 * transparent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "description/build_description.h"
#include "icons/default_icon.h"

namespace tavrel::description {
namespace {

TEST(DefaultWindowIcon, IsTheCompiledIn32By32Image) {
  const AppDescription description = build_description({}).value();
  const IconImage& icon = description.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels of 4 bytes make 4096. Asserted first, since the size decides how far the
  // comparison reads.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), icons::kDefaultIconRgba));
  // Not blank: some pixel is visible.
  bool visible = false;
  // Alpha is the fourth byte of each pixel: 3, 7, 11 and so on.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4)
    visible = visible || icon.rgba[i] != 0;
  EXPECT_TRUE(visible);
}

}  // namespace
}  // namespace tavrel::description
