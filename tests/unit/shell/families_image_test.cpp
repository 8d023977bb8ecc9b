// Images from raw RGBA pixels, the byte-array arguments, and images as resources of the page's web
// view: typed lookup, close, and the end of the document dropping them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fake_backend.h"
#include "families_fixture.h"
#include "shell/families/builtin_families.h"
#include "shell/families/image_decoder.h"
#include "shell/families/image_ico.h"
#include "shell/families/image_rgba.h"
#include "shell/families/menu_model.h"
#include "shell/resource_table.h"

namespace tavrel::shell {
namespace {

TEST(RgbaImage, Validation) {
  struct Case {
    std::size_t bytes;
    std::uint64_t width;
    std::uint64_t height;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {4, 1, 1, ""},
      {2 * 3 * 4, 2, 3, ""},
      {65535 * 4, 65535, 1, ""},
      {0, 0, 0, "image width and height must be from 1 to 65535, got 0x0"},
      {0, 0, 5, "image width and height must be from 1 to 65535, got 0x5"},
      {4, 65536, 1, "image width and height must be from 1 to 65535, got 65536x1"},
      // Sides whose product would overflow 64 bits are refused before any multiplication.
      {4, 1ull << 33, 1ull << 33,
       "image width and height must be from 1 to 65535, got 8589934592x8589934592"},
      {23, 2, 3,
       "RGBA data of 23 bytes for an image of 2x3, which needs 24 bytes (width * height * 4)"},
      {25, 2, 3,
       "RGBA data of 25 bytes for an image of 2x3, which needs 24 bytes (width * height * 4)"},
      {6, 2, 3,
       "RGBA data of 6 bytes for an image of 2x3, which needs 24 bytes (width * height * 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    auto image = make_rgba_image(std::vector<std::uint8_t>(c.bytes, 7), c.width, c.height);
    if (c.error.empty()) {
      ASSERT_TRUE(image.ok()) << image.message();
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.height);
      EXPECT_EQ(image->rgba.size(), c.bytes);
    } else {
      ASSERT_FALSE(image.ok());
      EXPECT_EQ(image.message(), c.error);
    }
  }
}

// An icon directory of `sides` (0 for 256), each image 8 bytes: a PNG signature when `png`.
std::vector<std::uint8_t> icon_file(const std::vector<std::uint8_t>& sides, bool png) {
  std::vector<std::uint8_t> out = {0, 0, 1, 0, static_cast<std::uint8_t>(sides.size()), 0};
  const std::size_t first = 6 + 16 * sides.size();
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const std::size_t offset = first + 8 * i;
    out.insert(out.end(),
               {sides[i], sides[i], 0, 0, 1, 0, 32, 0, 8, 0, 0, 0,
                static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8), 0, 0});
  }
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (png) {
      out.insert(out.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    } else {
      out.insert(out.end(), 8, static_cast<std::uint8_t>(i));
    }
  }
  return out;
}

TEST(IconFiles, LargestPngImage) {
  const std::vector<std::uint8_t> ico = icon_file({16, 0, 48}, true);
  auto png = largest_png_in_ico(ico);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->data(), ico.data() + 6 + 16 * 3 + 8);  // the 256-pixel one, second
  EXPECT_EQ(png->size(), 8u);

  EXPECT_FALSE(largest_png_in_ico(icon_file({16, 32}, false)).has_value());
  std::vector<std::uint8_t> cursor = icon_file({16}, true);
  cursor[2] = 2;  // a cursor file, not an icon
  EXPECT_FALSE(largest_png_in_ico(cursor).has_value());
  // Directories that point outside the data, or are cut short, are left to the loader.
  std::vector<std::uint8_t> beyond = icon_file({16}, true);
  beyond[6 + 12] = 200;
  EXPECT_FALSE(largest_png_in_ico(beyond).has_value());
  std::vector<std::uint8_t> cut = icon_file({16, 32}, true);
  cut.resize(20);
  EXPECT_FALSE(largest_png_in_ico(cut).has_value());
  EXPECT_FALSE(largest_png_in_ico({}).has_value());
}

class ImageFamilyTest : public FamilyFixture {
 protected:
  ImageFamilyTest() : FamilyFixture(make_image_family), resources_(make_resources_family(shell_)) {}

  Reply close(Json rid, const std::string& webview = "main") {
    std::optional<Reply> answer;
    resources_.find("close")->handler(shell_,
                                      Invocation{"close",
                                                 Json::parse(Json{{"rid", rid}}.dump()),
                                                 Caller{webview, webview, policy::RequestLocal{}},
                                                 {}},
                                      Responder([&](Reply reply) { answer = std::move(reply); }));
    return answer ? std::move(*answer) : Reply(make_error("no answer"));
  }

  // Decoding, reading files and writing out pixels keep the main thread free.
  RunOn run_on(const std::string& command) const override {
    return command == "new" || command == "size" ? RunOn::MainThread : RunOn::WorkerPoolHeavy;
  }

  Family resources_;
};

const Json kTwoPixels = {255, 0, 0, 255, 0, 0, 255, 128};

TEST_F(ImageFamilyTest, NewRgbaAndSize) {
  const Json rid = ok("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(ok("size", {{"rid", rid}}), (Json{{"width", 2}, {"height", 1}}));
  // Written out as an array of byte values by the reply (shell/request_dispatch.h).
  EXPECT_EQ(ok("rgba", {{"rid", rid}}), Json::binary({255, 0, 0, 255, 0, 0, 255, 128}));
  // Each image is a resource of its own.
  const Json other = ok("new", {{"rgba", kTwoPixels}, {"width", 1}, {"height", 2}});
  EXPECT_NE(other, rid);
  EXPECT_EQ(ok("size", {{"rid", other}}), (Json{{"width", 1}, {"height", 2}}));
}

TEST_F(ImageFamilyTest, ArgumentErrors) {
  EXPECT_EQ(failed("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 2}}),
            "RGBA data of 8 bytes for an image of 2x2, which needs 16 bytes (width * height * 4)");
  EXPECT_EQ(failed("new", {{"width", 2}, {"height", 1}}),
            "invalid args `rgba` for command `new`: command new missing required key rgba");
  EXPECT_EQ(failed("new", {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}}),
            "invalid args `rgba` for command `new`: invalid type: expected a sequence of bytes");
  EXPECT_EQ(failed("new", {{"rgba", {1, 2, 256, 4}}, {"width", 1}, {"height", 1}}),
            "invalid args `rgba` for command `new`: invalid value at index 2: 256, expected an "
            "integer from 0 to 255");
  EXPECT_EQ(failed("new", {{"rgba", {1, -2, 3, 4}}, {"width", 1}, {"height", 1}}),
            "invalid args `rgba` for command `new`: invalid value at index 1: -2, expected an "
            "integer from 0 to 255");
  EXPECT_EQ(failed("new", {{"rgba", {1, 2.5, 3, 4}}, {"width", 1}, {"height", 1}}),
            "invalid args `rgba` for command `new`: invalid value at index 1: 2.5, expected an "
            "integer from 0 to 255");
  EXPECT_EQ(failed("new", {{"rgba", kTwoPixels}, {"width", -2}, {"height", 1}}),
            "invalid args `width` for command `new`: invalid value: integer `-2`, expected u64");
  EXPECT_EQ(failed("size", {{"rid", 999}}), "resource id 999 is not an image");
  EXPECT_EQ(failed("size", {{"rid", 1ull << 40}}), "resource id 1099511627776 is not open");
  EXPECT_EQ(failed("from_path", {{"path", "icons/32x32.png"}}),
            "image path `icons/32x32.png` is not absolute");
  // The system would read the path only up to the NUL, and so load another file.
  for (const std::string& path : {std::string("/icons/small.png\0.nothing", 26),
                                  std::string("\0/small.png", 11), std::string("rel\0", 4)}) {
    EXPECT_EQ(failed("from_path", {{"path", path}}), "image paths cannot contain NULs");
  }
  // Without a platform decoder installed, decoding says so rather than pretending.
  EXPECT_EQ(failed("from_bytes", {{"bytes", {137, 80, 78, 71}}}),
            "image decoding is not available");
}

TEST_F(ImageFamilyTest, ResourcesBelongToTheirWebView) {
  const Json rid = ok("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 1}}, "main");
  // Another web view cannot see or close it.
  EXPECT_EQ(failed("size", {{"rid", rid}}, "other"),
            "resource id " + rid.dump() + " is not an image");
  EXPECT_FALSE(close(rid, "other").ok());
  EXPECT_TRUE(ok("size", {{"rid", rid}}, "main").is_object());

  EXPECT_EQ(close(rid).value(), nullptr);
  EXPECT_EQ(failed("size", {{"rid", rid}}), "resource id " + rid.dump() + " is not an image");
  EXPECT_EQ(close(rid).message(), "resource id " + rid.dump() + " is not open");
}

TEST_F(ImageFamilyTest, TypedLookup) {
  // A menu item's id names no image, and an image's id names no menu item.
  auto item = std::make_shared<MenuNode>(MenuKind::Item, "x");
  const ResourceId item_rid = shell_.resources()->add("main", item);
  EXPECT_EQ(failed("rgba", {{"rid", item_rid}}),
            "resource id " + std::to_string(item_rid) + " is not an image");
  const Json rid = ok("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(shell_.resources()->get<MenuNode>("main", rid.get<ResourceId>()), nullptr);
}

TEST_F(ImageFamilyTest, TheEndOfTheDocumentDropsItsImages) {
  const Json rid = ok("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 1}});
  auto held = shell_.resources()->get<RgbaImage>("main", rid.get<ResourceId>());
  ASSERT_NE(held, nullptr);
  std::weak_ptr<RgbaImage> watch = held;
  held.reset();
  const Json kept = ok("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 1}}, "other");

  shell_.document_ended("main");
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(shell_.resources()->count("main"), 0u);
  EXPECT_EQ(failed("size", {{"rid", rid}}), "resource id " + rid.dump() + " is not an image");
  // The next document starts empty, and other web views keep theirs.
  EXPECT_TRUE(ok("size", {{"rid", kept}}, "other").is_object());
  const Json next = ok("new", {{"rgba", kTwoPixels}, {"width", 2}, {"height", 1}});
  EXPECT_NE(next, rid);
}

// Makes a 1 x 1 image of any bytes, as the platform's decoder does of a valid image.
class OnePixelDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t>) const override {
    return make_rgba_image({1, 2, 3, 4}, 1, 1);
  }
  Result<RgbaImage> load(const std::string&) const override { return decode({}); }
};

TEST_F(ImageFamilyTest, AnImageDecodedAfterItsPageHasGoneIsNotKept) {
  shell_.set_services(platform::Services(std::make_shared<testing::FakeMenus>(),
                                         std::make_shared<const OnePixelDecoder>(),
                                         path::SystemFolders{}));
  const Json rid = ok("from_bytes", {{"bytes", {1, 2, 3}}});
  EXPECT_EQ(ok("size", {{"rid", rid}}), (Json{{"width", 1}, {"height", 1}}));

  // The calls as the dispatcher stamped them; the document ends while they are being decoded.
  const Caller sender{"main", "main", policy::RequestLocal{}, shell_.resources()->document("main")};
  shell_.document_ended("main");
  for (const auto& [command, args] : {std::pair<std::string, Json>{"from_bytes", {{"bytes", {1}}}},
                                      {"from_path", {{"path", "/images/a.png"}}}}) {
    SCOPED_TRACE(command);
    std::optional<Reply> answer;
    family_.find(command)->handler(shell_,
                                   Invocation{command, Json::parse(args.dump()), sender, {}},
                                   Responder([&](Reply reply) { answer = std::move(reply); }));
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->message(), "the page that asked for the image has gone");
    EXPECT_EQ(shell_.resources()->count("main"), 0u);
  }
  // The next document's own calls are served.
  EXPECT_TRUE(ok("from_path", {{"path", "/images/a.png"}}).is_number_unsigned());
}

TEST_F(ImageFamilyTest, RgbaSendsOnlyImagesWithinItsBound) {
  auto image = [](std::uint32_t width, std::uint32_t height) {
    auto made = make_rgba_image(std::vector<std::uint8_t>(std::size_t{width} * height * 4, 9),
                                width, height);
    EXPECT_TRUE(made.ok());
    return std::make_shared<RgbaImage>(std::move(*made));
  };
  // The bound itself is sent (shown with a small bound).
  auto at_bound = rgba_json(*image(4, 4), 16);
  ASSERT_TRUE(at_bound.ok()) << at_bound.message();
  EXPECT_EQ(*at_bound, Json::binary(std::vector<std::uint8_t>(64, 9)));
  EXPECT_EQ(rgba_json(*image(4, 4), 15).message(),
            "the image is too large to send: 4x4 pixels, at most 15 are sent");
  // 2048 x 1024 is the most: 8 MiB of RGBA, whose reply fits the bound of a request.
  const Json at_real_bound =
      ok("rgba", {{"rid", shell_.resources()->add("main", image(2048, 1024))}});
  ASSERT_TRUE(at_real_bound.is_binary());
  EXPECT_EQ(at_real_bound.get_binary().size(), std::size_t{2048} * 1024 * 4);
  const ResourceId past = shell_.resources()->add("main", image(2049, 1024));
  EXPECT_EQ(failed("rgba", {{"rid", past}}),
            "the image is too large to send: 2049x1024 pixels, at most 2097152 are sent");
  // Its size is still there to read.
  EXPECT_EQ(ok("size", {{"rid", past}}), (Json{{"width", 2049}, {"height", 1024}}));
}

}  // namespace
}  // namespace tavrel::shell
