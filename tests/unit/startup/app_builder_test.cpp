#include "shell/app_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "opener/opener.h"

namespace tavrel::shell {
namespace {

// An extension that is only a name; enough for the builder, which looks at nothing else.
class NamedExtension : public Extension {
 public:
  explicit NamedExtension(std::string name) : name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  std::vector<PageScript> page_scripts() const override { return {}; }
  Family make_family() const override { return Family(name_); }
  void setup(AppContext&) override {}

 private:
  std::string name_;
};

std::vector<std::string> names(const AppBuilder& builder) {
  std::vector<std::string> result;
  for (const auto& extension : builder.extensions())
    result.push_back(extension->name());
  return result;
}

TEST(AppBuilder, KeepsRegistrationOrder) {
  AppBuilder builder;
  builder.register_extension(std::make_unique<NamedExtension>("a"));
  builder.register_extension(std::make_unique<NamedExtension>("b"));
  builder.register_extension(std::make_unique<NamedExtension>("c"));
  EXPECT_EQ(names(builder), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AppBuilder, SameNameRemovesTheEarlierAndAppendsTheLater) {
  AppBuilder builder;
  builder.register_extension(std::make_unique<NamedExtension>("a"));
  builder.register_extension(std::make_unique<NamedExtension>("b"));
  builder.register_extension(std::make_unique<NamedExtension>("c"));
  auto later = std::make_unique<NamedExtension>("a");
  const Extension* later_address = later.get();
  builder.register_extension(std::move(later));
  EXPECT_EQ(names(builder), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(builder.extensions().back().get(), later_address);
}

TEST(AppBuilder, TheLinkOpenerRegisteredTwiceLeavesOneEntryTheLaterOne) {
  AppBuilder builder;
  builder.register_extension(opener::make_link_opener(true));
  builder.register_extension(std::make_unique<NamedExtension>("other"));
  auto later = opener::make_link_opener(true);
  const Extension* later_address = later.get();
  builder.register_extension(std::move(later));
  EXPECT_EQ(names(builder), (std::vector<std::string>{"other", "opener"}));
  EXPECT_EQ(builder.extensions().back().get(), later_address);
}

TEST(AppBuilder, TakeExtensionsHandsOverTheList) {
  AppBuilder builder;
  builder.register_extension(std::make_unique<NamedExtension>("a"));
  builder.register_extension(std::make_unique<NamedExtension>("b"));
  const std::vector<std::unique_ptr<Extension>> taken = builder.take_extensions();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0]->name(), "a");
  EXPECT_EQ(taken[1]->name(), "b");
}

TEST(BridgeKey, Is32LowerCaseHexDigits) {
  const AppBuilder builder;
  const std::string& key = builder.bridge_key().text();
  ASSERT_EQ(key.size(), 32u);
  for (char c : key)
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << key;
}

TEST(BridgeKey, IsDrawnAnewForEachBuilder) {
  std::set<std::string> keys;
  for (int i = 0; i < 64; ++i)
    keys.insert(AppBuilder().bridge_key().text());
  EXPECT_EQ(keys.size(), 64u);
}

TEST(BridgeKey, MatchesOnlyItsExactText) {
  const AppBuilder builder;
  const BridgeKey& key = builder.bridge_key();
  const std::string text = key.text();
  EXPECT_TRUE(key.matches(text));

  std::vector<std::string> others = {"", text.substr(0, 31), text + "0", text.substr(1),
                                     std::string(32, '0')};
  for (std::size_t position : {std::size_t{0}, std::size_t{15}, std::size_t{31}}) {
    std::string changed = text;
    changed[position] = changed[position] == 'a' ? 'b' : 'a';
    others.push_back(changed);
  }
  std::string upper = text;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper != text) others.push_back(upper);

  for (const std::string& other : others)
    EXPECT_FALSE(key.matches(other)) << other;
}

}  // namespace
}  // namespace tavrel::shell
