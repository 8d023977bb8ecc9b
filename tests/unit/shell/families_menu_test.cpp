// Menus without a toolkit: the model's operations and their refusals, shortcuts, predefined items,
// the default menu bar, and the menu family's commands over resources of the page's web view.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "families_fixture.h"
#include "shell/families/builtin_families.h"
#include "shell/families/menu_accelerator.h"
#include "shell/families/menu_model.h"
#include "shell/families/menu_toolkit.h"

namespace tavrel::shell {
namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// Nodes are made as shared pointers because menus hold their items by shared ownership, so one
// node can sit in several places. An empty id asks the model for a generated one, as
// IdsAndDropHooks relies on.
NodePtr node(MenuKind kind, std::string id) {
  return std::make_shared<MenuNode>(kind, std::move(id));
}

// Lists only the menu's direct items, in order and with repeats kept. Submenus are not entered, so
// a test that cares about a nested menu has to ask for that menu's ids separately.
std::vector<std::string> ids(const MenuNode& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items())
    out.push_back(item->id());
  return out;
}

TEST(MenuModel, InsertRemoveAndFind) {
  auto menu = node(MenuKind::Menu, "bar");
  auto a = node(MenuKind::Item, "a");
  auto b = node(MenuKind::Check, "b");
  auto c = node(MenuKind::Submenu, "c");
  ASSERT_TRUE(menu->append({a, b}).ok());
  ASSERT_TRUE(menu->insert(0, {c}).ok());
  // With three items in the menu, position 3 is the end and still a valid place to insert; only
  // positions past the size are refused. The steps give [a, b], then [c, a, b], then [c, a, b, a].
  ASSERT_TRUE(menu->insert(3, {a}).ok());  // the same item twice is allowed
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c", "a", "b", "a"}));
  EXPECT_EQ(menu->find("b"), b);
  EXPECT_EQ(menu->find("zzz"), nullptr);

  ASSERT_TRUE(menu->remove(*a).ok());  // the first occurrence only
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c", "b", "a"}));
  // Removal hands back the very node that was taken out, so the caller can go on using it or put
  // it elsewhere.
  auto removed = menu->remove_at(0);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, c);
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"b", "a"}));
}

TEST(MenuModel, Refusals) {
  auto menu = node(MenuKind::Menu, "bar");
  auto sub = node(MenuKind::Submenu, "sub");
  auto inner = node(MenuKind::Submenu, "inner");
  auto item = node(MenuKind::Item, "item");
  ASSERT_TRUE(menu->append({sub}).ok());
  ASSERT_TRUE(sub->append({inner}).ok());

  // The menu holds one item, so an insertion may go to 0 or 1 while a removal may only name 0.
  // That is why 2 is the first refused position here and 1 is the first refused one for remove_at.
  EXPECT_EQ(menu->insert(2, {item}).message(), "position 2 is out of range for a Menu of 1 items");
  EXPECT_EQ(menu->remove_at(1).message(), "position 1 is out of range for a Menu of 1 items");
  EXPECT_EQ(item->append({sub}).message(), "a MenuItem holds no items");
  EXPECT_EQ(sub->append({node(MenuKind::Menu, "m")}).message(),
            "a Menu cannot be put into another menu; use a Submenu");
  EXPECT_EQ(sub->append({sub}).message(),
            "submenu `sub` cannot be put into itself or into one of its own submenus");
  // `inner` already sits inside `sub`, so this would close the loop sub, inner, sub. Menus own
  // their items through shared pointers, so such a loop would keep itself alive, and a walk
  // through the submenus would not end.
  EXPECT_EQ(inner->append({sub}).message(),
            "submenu `sub` cannot be put into itself or into one of its own submenus");
  EXPECT_EQ(menu->remove(*item).message(), "`item` is not an item of `bar`");
  // A refused insertion of several items inserts none of them.
  EXPECT_FALSE(inner->append({item, sub}).ok());
  // The plain item comes first in the refused list and would be acceptable alone. An empty result
  // shows that the whole list is checked before anything is inserted.
  EXPECT_TRUE(inner->items().empty());
}

TEST(MenuModel, DepthLimitCountsTheLevelsOfEveryHolder) {
  // A chain built downwards: each new submenu goes into the deepest one so far.
  auto top = node(MenuKind::Menu, "top");
  // A raw pointer is enough to follow the bottom of the chain: each submenu is owned by the one
  // above it, and `top` owns the first, so the nodes outlive the loop's local `sub`.
  MenuNode* deepest = top.get();
  // The top menu is itself a level, so the loop adds one submenu fewer than the limit: 63 submenus
  // under `top` for a limit of 64.
  for (std::size_t level = 1; level < kMaxMenuDepth; ++level) {
    auto sub = node(MenuKind::Submenu, "down" + std::to_string(level));
    ASSERT_TRUE(deepest->append({sub}).ok()) << level;
    deepest = sub.get();
  }
  ASSERT_TRUE(deepest->append({node(MenuKind::Item, "leaf")}).ok());
  // The leaf adds an item but no level. Depth is `top` plus 63 submenus, which is 64, and the item
  // count is 63 submenus plus one leaf, also 64; the two numbers agree only because of the shape
  // of this chain.
  EXPECT_EQ(top->depth(), kMaxMenuDepth);
  EXPECT_EQ(top->total_items(), kMaxMenuDepth);

  // One level more, put in at the bottom, is refused in the name of the top menu.
  auto extra = node(MenuKind::Submenu, "extra");
  // The item inside matters. An empty submenu adds no level, as the end of this part shows when
  // the emptied bottom submenu brings the depth down to 63, so without it `extra` would still fit.
  ASSERT_TRUE(extra->append({node(MenuKind::Item, "x")}).ok());
  EXPECT_EQ(deepest->append({extra}).message(),
            "menu `top` would nest submenus more than 64 levels deep, the most a menu may have");
  EXPECT_EQ(deepest->items().size(), 1u);
  EXPECT_EQ(top->depth(), kMaxMenuDepth);
  // Plain items still fit at the bottom; taking them out shrinks the depth.
  ASSERT_TRUE(deepest->append({node(MenuKind::Item, "leaf2")}).ok());
  EXPECT_EQ(top->depth(), kMaxMenuDepth);
  // Removing position 0 twice empties the submenu, because the second leaf moves to 0 after the
  // first has gone. The bottom submenu then no longer counts as a level but still counts as an
  // item of the one above, so both totals are 63.
  ASSERT_TRUE(deepest->remove_at(0).ok());
  ASSERT_TRUE(deepest->remove_at(0).ok());
  EXPECT_EQ(top->depth(), kMaxMenuDepth - 1);
  EXPECT_EQ(top->total_items(), kMaxMenuDepth - 1);

  // A chain built upwards, each submenu put into a new one, stops at the limit as well.
  auto chain = node(MenuKind::Submenu, "up0");
  // With an item in it, `up0` has depth 1, and the holder made at step n would have depth n + 1.
  // Step 63 therefore reaches 64 and is accepted, and step 64 would need 65 and is refused.
  ASSERT_TRUE(chain->append({node(MenuKind::Item, "y")}).ok());
  std::size_t refused_at = 0;
  // The upper bound goes one step past the expected refusal, so the loop ends even if the limit
  // were not enforced; `refused_at` would then stay 0 and the check after the loop would fail.
  for (std::size_t level = 1; level <= kMaxMenuDepth + 1 && refused_at == 0; ++level) {
    auto holder = node(MenuKind::Submenu, "up" + std::to_string(level));
    if (auto added = holder->append({chain}); !added) {
      EXPECT_EQ(added.message(), "menu `up" + std::to_string(level) +
                                     "` would nest submenus more than 64 levels deep, the most "
                                     "a menu may have");
      refused_at = level;
    } else {
      // `chain` moves up only when the holder was accepted, so after the refusal it is still the
      // last valid chain, `up63`, with a depth of exactly 64.
      chain = holder;
    }
  }
  EXPECT_EQ(refused_at, kMaxMenuDepth);
  EXPECT_EQ(chain->depth(), kMaxMenuDepth);
}

TEST(MenuModel, ItemLimitCountsEveryPlaceOfASharedSubmenu) {
  // Each level holds the one below twice, so its items double with every level while only a few
  // nodes exist; a walk through them meets each place.
  auto level = node(MenuKind::Submenu, "level0");
  ASSERT_TRUE(level->append({node(MenuKind::Item, "item")}).ok());
  std::size_t levels = 0;
  // The loop can only end through the refusal. Each round more than doubles the count, so the item
  // limit is met after a few rounds, long before the nesting limit of 64 could answer instead.
  for (;;) {
    auto holder = node(MenuKind::Submenu, "level" + std::to_string(levels + 1));
    // Each of the two places counts one for the submenu itself and then its items. Starting from 1
    // item, the totals run 4, 10, 22, 46, 94, 190, 382, 766, 1534, 3070.
    const std::size_t expected = 2 * (1 + level->total_items());
    auto added = holder->append({level, level});
    if (!added) {
      EXPECT_GT(expected, kMaxMenuItems);
      EXPECT_EQ(added.message(), "menu `" + holder->id() +
                                     "` would hold more than 4096 items counting those of its "
                                     "submenus, the most a menu may hold");
      // Both copies were passed in one call, so the holder must be left with neither, and its
      // cached or computed total must still read zero.
      EXPECT_TRUE(holder->items().empty());
      EXPECT_EQ(holder->total_items(), 0u);
      break;
    }
    EXPECT_EQ(holder->total_items(), expected);
    level = holder;
    ++levels;
  }
  EXPECT_EQ(levels, 10u);  // 3070 items; the next level would hold 6142

  // The limit holds for a menu whose submenu grows after it was put in.
  auto bar = node(MenuKind::Menu, "bar");
  auto grows = node(MenuKind::Submenu, "grows");
  ASSERT_TRUE(bar->append({level, grows}).ok());
  // The two extra items are the places of `level` and `grows` themselves; `grows` is still empty.
  // The bar stands at 3070 + 2 = 3072, which leaves 1024 places.
  EXPECT_EQ(bar->total_items(), level->total_items() + 2);
  // Filled up through submenus of the most items one menu may hold.
  const auto many = node(MenuKind::Item, "many");
  // The 1024 free places are used up by chunks that cost 257 each, one for the chunk and 256
  // inside it. What is left goes 1024, 767, 510, 253, and a last chunk with 252 items brings it to
  // 0.
  for (std::size_t left = kMaxMenuItems - bar->total_items(); left > 0;) {
    auto chunk = node(MenuKind::Submenu, "chunk");
    // One place is kept back for the chunk itself, since a submenu counts towards its holder's
    // total as well as its contents. Without the `- 1` the last chunk would overshoot the limit by
    // one.
    const std::size_t inside = std::min(left - 1, kMaxMenuOwnItems);
    ASSERT_TRUE(chunk->append(std::vector<NodePtr>(inside, many)).ok());
    ASSERT_TRUE(grows->append({chunk}).ok());
    left -= 1 + inside;
  }
  EXPECT_EQ(bar->total_items(), kMaxMenuItems);
  const std::size_t chunks = grows->items().size();
  // The call is made on `grows`, which has only four items of its own and 1024 in all, yet the
  // refusal names `bar`. An insertion is thus checked against the menus that hold the target, not
  // just the target.
  EXPECT_EQ(grows->append({node(MenuKind::Item, "one more")}).message(),
            "menu `bar` would hold more than 4096 items counting those of its submenus, the most "
            "a menu may hold");
  EXPECT_EQ(grows->items().size(), chunks);
  // Taking the shared submenu out of the bar frees its places.
  ASSERT_TRUE(bar->remove(*level).ok());
  // Removing `level` gives back 3071 places, its own and the 3070 inside it. The bar is left with
  // `grows` and its 1024 items, 1025 in total, so the insertion that was refused before now
  // succeeds.
  EXPECT_EQ(bar->total_items(), 1 + grows->total_items());
  EXPECT_TRUE(grows->append({node(MenuKind::Item, "one more")}).ok());
}

TEST(MenuModel, OwnItemLimit) {
  auto menu = node(MenuKind::Menu, "bar");
  auto item = node(MenuKind::Item, "item");
  // The same node repeated 255 times is enough to approach the limit, because places are counted
  // and not distinct nodes.
  ASSERT_TRUE(menu->append(std::vector<NodePtr>(kMaxMenuOwnItems - 1, item)).ok());
  const std::string refusal =
      "menu `bar` would hold more than 256 items of its own, the most one menu may hold; its "
      "submenus may hold more";
  // Two more items would make 257, one over the limit of 256, so neither goes in. The single item
  // inserted next brings the menu to exactly 256, and after that even one is too many.
  EXPECT_EQ(menu->insert(3, {item, item}).message(), refusal);
  EXPECT_EQ(menu->items().size(), kMaxMenuOwnItems - 1);
  ASSERT_TRUE(menu->insert(3, {item}).ok());
  EXPECT_EQ(menu->append({item}).message(), refusal);
  // A submenu of the most items still fits, and its items count towards the bar's places only.
  auto full = node(MenuKind::Submenu, "full");
  ASSERT_TRUE(full->append(std::vector<NodePtr>(kMaxMenuOwnItems, item)).ok());
  ASSERT_TRUE(menu->remove_at(0).ok());
  ASSERT_TRUE(menu->append({full}).ok());
  // The removal made room for `full`, so the bar has 256 items of its own: 255 plain ones and the
  // submenu. Adding the 256 inside `full` gives 512, well under the total limit of 4096.
  EXPECT_EQ(menu->total_items(), 2 * kMaxMenuOwnItems);
}

TEST(MenuModel, RemoveAnswersThePositionOfTheFirstOccurrence) {
  auto menu = node(MenuKind::Menu, "bar");
  auto a = node(MenuKind::Item, "a");
  auto b = node(MenuKind::Item, "b");
  ASSERT_TRUE(menu->append({b, a, b, a}).ok());
  // The answer is the position the item had before it was taken out. From [b, a, b, a] the first
  // removal answers 1 and leaves [b, b, a], so the next match is at 2. A toolkit that is told of
  // removals by position depends on this number.
  EXPECT_EQ(*menu->remove(*a), 1u);
  EXPECT_EQ(*menu->remove(*a), 2u);
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"b", "b"}));
}

TEST(MenuModel, TextBound) {
  // No value means the text is acceptable. The bound is inclusive, so 256 bytes pass and 257 do
  // not, and an empty text is not a problem at this level.
  EXPECT_EQ(menu_text_problem(std::string(kMaxMenuTextBytes, 'x')), std::nullopt);
  EXPECT_EQ(menu_text_problem(""), std::nullopt);
  EXPECT_EQ(menu_text_problem(std::string(kMaxMenuTextBytes + 1, 'x')),
            "a menu item's text holds 257 bytes, more than the 256 it may hold");
  // Bytes, not characters: 86 three-byte characters are 258 bytes.
  std::string wide;
  // 86 characters would pass a limit of 256 characters, so the refusal proves that bytes are
  // counted. 85 of them, at 255 bytes, would still fit.
  for (int i = 0; i < 86; ++i)
    wide += "\xe2\x82\xac";  // U+20AC
  EXPECT_EQ(menu_text_problem(wide, "a menu id"),
            "a menu id holds 258 bytes, more than the 256 it may hold");
}

TEST(MenuModel, IdsAndDropHooks) {
  auto first = node(MenuKind::Item, "");
  auto second = node(MenuKind::Item, "");
  EXPECT_NE(first->id(), second->id());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // part after the prefix is left open because it differs from node to node.
  EXPECT_EQ(first->id().rfind("tavrel-menu-", 0), 0u);
  EXPECT_NE(first->serial(), second->serial());

  std::vector<std::uint64_t> dropped;
  int owner_a = 0;
  int owner_b = 0;
  // The serial is read now because `first` is given up before the hooks run, and the pointer can
  // no longer be used to ask for it then.
  const std::uint64_t serial = first->serial();
  // Hooks are kept per owner, told apart by address. The second registration for `owner_a` takes
  // the place of the first, so two calls are expected in the end and not three; the added 1000
  // marks the one from `owner_b`.
  first->on_drop(&owner_a, [&](std::uint64_t s) { dropped.push_back(s); });
  first->on_drop(&owner_a, [&](std::uint64_t s) { dropped.push_back(s); });  // replaces
  first->on_drop(&owner_b, [&](std::uint64_t s) { dropped.push_back(s + 1000); });
  // An item inside a menu lives as long as either holds it.
  auto menu = node(MenuKind::Menu, "bar");
  ASSERT_TRUE(menu->append({first}).ok());
  first.reset();
  EXPECT_TRUE(dropped.empty());
  // The menu is the last holder of the item, so dropping it destroys the item too, and the hooks
  // have run by the time this statement ends.
  menu.reset();
  ASSERT_EQ(dropped.size(), 2u);
  // The two hooks are looked up with a search and not by index, so the test does not depend on the
  // order in which different owners are told.
  EXPECT_NE(std::find(dropped.begin(), dropped.end(), serial), dropped.end());
  EXPECT_NE(std::find(dropped.begin(), dropped.end(), serial + 1000), dropped.end());
}

TEST(MenuModel, Predefined) {
  EXPECT_EQ(parse_predefined_item("SelectAll").value(), PredefinedItem::SelectAll);
  EXPECT_EQ(predefined_label(PredefinedItem::About, "Tavrel"), "About Tavrel");
  EXPECT_EQ(predefined_label(PredefinedItem::SelectAll, "Tavrel"), "Select All");
  // The flags stand for Ctrl, Shift, Alt and Super in that order, followed by the key, as the
  // parsing cases further down show. Redo is therefore Ctrl+Shift+Z.
  EXPECT_EQ(predefined_accelerator(PredefinedItem::Redo),
            (Accelerator{true, true, false, false, "Z"}));
  EXPECT_FALSE(predefined_accelerator(PredefinedItem::Separator).has_value());
  // These names are recognised but refused, with a message different from the one for an unknown
  // name. Names are matched with their case, which is why `copy` below is unknown although `Copy`
  // is a valid item.
  for (const char* name : {"Hide", "HideOthers", "ShowAll", "Services", "BringAllToFront"}) {
    EXPECT_EQ(parse_predefined_item(name).message(),
              std::string("predefined menu item `") + name + "` is not supported on this platform");
  }
  EXPECT_EQ(parse_predefined_item("copy").message(), "unknown predefined menu item `copy`");
}

TEST(MenuModel, DefaultMenu) {
  auto menu = make_default_menu("Tavrel");
  EXPECT_EQ(menu->kind(), MenuKind::Menu);
  std::vector<std::string> titles;
  for (const auto& sub : menu->items()) {
    EXPECT_EQ(sub->kind(), MenuKind::Submenu);
    titles.push_back(sub->text());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  std::vector<std::string> edit;
  // Index 1 is Edit, by the order of titles checked just above. Items without text appear as empty
  // strings, which here divide the undo, clipboard and selection groups.
  for (const auto& item : menu->items()[1]->items())
    edit.push_back(item->text());
  EXPECT_EQ(edit, (std::vector<std::string>{"Undo", "Redo", "", "Cut", "Copy", "Paste", "",
                                            "Select All"}));
  EXPECT_EQ(menu->items()[4]->items()[0]->text(), "About Tavrel");
}

TEST(MenuAccelerator, TableOfCases) {
  struct Case {
    std::string text;
    Accelerator expected;
  };
  // Modifier names ignore case and may come in varying order, and several have aliases: Option
  // sets the Alt flag and Command the Super flag. Key names are normalised, so `KeyQ` becomes `Q`
  // and `Digit7` becomes `7`. In `Ctrl++` the last plus is the key itself, which is stored as
  // `Plus`.
  const std::vector<Case> accepted = {
      {"CmdOrCtrl+S", {true, false, false, false, "S"}},
      {"ctrl+shift+Z", {true, true, false, false, "Z"}},
      {"Alt+F4", {false, false, true, false, "F4"}},
      {"Super+Option+Space", {false, false, true, true, "Space"}},
      {"Command+KeyQ", {false, false, false, true, "Q"}},
      {"Shift+Digit7", {false, true, false, false, "7"}},
      {"F24", {false, false, false, false, "F24"}},
      {"Ctrl++", {true, false, false, false, "Plus"}},
      {"Ctrl+Plus", {true, false, false, false, "Plus"}},
      {"Ctrl+=", {true, false, false, false, "Equal"}},
      {"Ctrl+PageDown", {true, false, false, false, "PageDown"}},
      {"Ctrl+Backspace", {true, false, false, false, "Backspace"}},
      {"Escape", {false, false, false, false, "Escape"}},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_EQ(*parsed, c.expected);
  }
  // The last part is taken as the key and whatever stands before it must be a modifier. So
  // `A+Ctrl` is refused because of `A`, and `Ctrl+` has nothing after its separator and so has no
  // key. Function keys run from F1 to F24, which puts F0 and F25 just outside.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "invalid accelerator ``: no key"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: no key"},
      {"Hyper+A", "invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
      {"Ctrl+F25", "invalid accelerator `Ctrl+F25`: unknown key `F25`"},
      {"Ctrl+F0", "invalid accelerator `Ctrl+F0`: unknown key `F0`"},
      {"Ctrl+AB", "invalid accelerator `Ctrl+AB`: unknown key `AB`"},
      {"A+Ctrl", "invalid accelerator `A+Ctrl`: unknown modifier `A`"},
  };
  for (const auto& [text, message] : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_accelerator(text).message(), message);
  }
}

class MenuFamilyTest : public FamilyFixture {
 protected:
  MenuFamilyTest() : FamilyFixture(make_menu_family) {}

  // Makes an item through the command, as a page would, and returns its handle with `rid`, `id`
  // and `kind`. The text is derived from the id, so id `a` has the text `a text`, which later
  // tests compare against.
  Json item(const std::string& id, const std::string& kind = "MenuItem") {
    return ok("new", {{"kind", kind}, {"id", id}, {"text", id + " text"}});
  }
  // Reads the ids through the `items` command and not from the model, so it also covers how a menu
  // is listed to the page.
  std::vector<std::string> item_ids(const Json& menu) {
    std::vector<std::string> out;
    for (const Json& each : ok("items", {{"rid", menu["rid"]}}))
      out.push_back(each["id"]);
    return out;
  }
};

TEST_F(MenuFamilyTest, NewAnswersAHandle) {
  const Json menu = ok("new", {{"kind", "Menu"}, {"id", "bar"}});
  EXPECT_EQ(menu["id"], "bar");
  EXPECT_EQ(menu["kind"], "Menu");
  EXPECT_TRUE(menu["rid"].is_number_unsigned());
  const Json check =
      ok("new", {{"kind", "Check"}, {"text", "Show grid"}, {"checked", true}, {"enabled", false}});
  // Leaving the id out asks for a generated one, which is recognised by its prefix only.
  EXPECT_EQ(check["id"].get<std::string>().rfind("tavrel-menu-", 0), 0u);
  EXPECT_EQ(ok("text", {{"rid", check["rid"]}}), "Show grid");
  EXPECT_EQ(ok("is_checked", {{"rid", check["rid"]}}), true);
  EXPECT_EQ(ok("is_enabled", {{"rid", check["rid"]}}), false);

  const Json copy = ok("new", {{"kind", "Predefined"}, {"item", "Copy"}});
  // A predefined item given no text uses its own label, while a text that is given replaces the
  // label, as with About below.
  EXPECT_EQ(ok("text", {{"rid", copy["rid"]}}), "Copy");
  const Json about = ok("new", {{"kind", "Predefined"}, {"item", "About"}, {"text", "About us"}});
  EXPECT_EQ(ok("text", {{"rid", about["rid"]}}), "About us");
  const Json file = ok(
      "new",
      {{"kind", "Submenu"}, {"text", "File"}, {"items", Json::array({copy["rid"], about["rid"]})}});
  EXPECT_EQ(item_ids(file), (std::vector<std::string>{copy["id"], about["id"]}));
}

TEST_F(MenuFamilyTest, NewRefusals) {
  EXPECT_EQ(
      failed("new", {{"kind", "Tray"}}),
      "unknown menu kind `Tray`: expected Menu, Submenu, MenuItem, Check, Icon or Predefined");
  EXPECT_EQ(failed("new", {{"kind", "MenuItem"}}),
            "invalid args `text` for command `new`: command new missing required key text");
  // A field that does not suit the kind is refused and not silently ignored, so a mistake in the
  // page's call shows up at once. The cases after this one do the same for `checked`, `items` and
  // a separator's text.
  EXPECT_EQ(failed("new", {{"kind", "Menu"}, {"text", "x"}}), "`text` does not apply to a Menu");
  EXPECT_EQ(failed("new", {{"kind", "MenuItem"}, {"text", "x"}, {"checked", true}}),
            "`checked` does not apply to a MenuItem");
  EXPECT_EQ(failed("new", {{"kind", "Check"}, {"text", "x"}, {"items", Json::array()}}),
            "`items` does not apply to a Check");
  EXPECT_EQ(failed("new", {{"kind", "Predefined"}, {"item", "Separator"}, {"text", "x"}}),
            "`text` does not apply to a Separator");
  EXPECT_EQ(failed("new", {{"kind", "Predefined"}, {"item", "Hide"}}),
            "predefined menu item `Hide` is not supported on this platform");
  // The model takes an empty id as a request to generate one, but the command does not pass that
  // on: a page has to leave `id` out to get a generated id.
  EXPECT_EQ(failed("new", {{"kind", "MenuItem"}, {"id", ""}, {"text", "x"}}),
            "a menu id must not be empty");
  EXPECT_EQ(failed("new", {{"kind", "MenuItem"}, {"text", "x"}, {"accelerator", "Ctrl+Nope"}}),
            "invalid accelerator `Ctrl+Nope`: unknown key `Nope`");
  EXPECT_EQ(failed("new", {{"kind", "Icon"}, {"text", "x"}, {"icon", 4242}}),
            "resource id 4242 is not an image");
  EXPECT_EQ(failed("new", {{"kind", "Menu"}, {"items", Json::array({4242})}}),
            "resource id 4242 is not a menu or menu item");
  // A string is no resource id at all, so it fails as a bad argument. The number 4242 above is
  // well formed and only fails when it is looked up, which gives the other message.
  EXPECT_EQ(failed("new", {{"kind", "Menu"}, {"items", Json::array({"a"})}}),
            "invalid args `items` for command `new`: invalid value: \"a\", expected a resource id");
}

TEST_F(MenuFamilyTest, AppendPrependInsertRemove) {
  const Json menu = ok("new", {{"kind", "Menu"}, {"id", "bar"}});
  const Json a = item("a");
  const Json b = item("b");
  const Json c = item("c");
  const Json d = item("d");
  EXPECT_EQ(ok("append", {{"rid", menu["rid"]}, {"items", Json::array({a["rid"], b["rid"]})}}),
            nullptr);
  EXPECT_EQ(ok("prepend", {{"rid", menu["rid"]}, {"items", Json::array({c["rid"]})}}), nullptr);
  EXPECT_EQ(
      ok("insert", {{"rid", menu["rid"]}, {"items", Json::array({d["rid"]})}, {"position", 2}}),
      nullptr);
  // Appending gives [a, b], prepending gives [c, a, b], and position 2 puts `d` between `a` and
  // `b`.
  EXPECT_EQ(item_ids(menu), (std::vector<std::string>{"c", "a", "d", "b"}));

  EXPECT_EQ(ok("remove", {{"rid", menu["rid"]}, {"item", a["rid"]}}), nullptr);
  const Json removed = ok("remove_at", {{"rid", menu["rid"]}, {"position", 0}});
  // The answer is the same handle that `new` gave, resource id included, because the page still
  // has that item open. No second id is made for it.
  EXPECT_EQ(removed, c);
  EXPECT_EQ(item_ids(menu), (std::vector<std::string>{"d", "b"}));
  EXPECT_EQ(ok("get", {{"rid", menu["rid"]}, {"id", "b"}}), b);
  // An id that is not in the menu answers null and is not an error. Item `a` left the menu, but
  // its resource is still open, which is why the refusals below can go on using its `rid`.
  EXPECT_EQ(ok("get", {{"rid", menu["rid"]}, {"id", "a"}}), nullptr);

  EXPECT_EQ(
      failed("insert", {{"rid", menu["rid"]}, {"items", Json::array({a["rid"]})}, {"position", 9}}),
      "position 9 is out of range for a Menu of 2 items");
  EXPECT_EQ(failed("remove", {{"rid", menu["rid"]}, {"item", a["rid"]}}),
            "`a` is not an item of `bar`");
  EXPECT_EQ(failed("append", {{"rid", a["rid"]}, {"items", Json::array({b["rid"]})}}),
            "a MenuItem holds no items");
  EXPECT_EQ(failed("items", {{"rid", a["rid"]}}), "a MenuItem holds no items");
}

TEST_F(MenuFamilyTest, TextsAndIdsPastTheBoundAreRefusedAndChangeNothing) {
  const std::string longest(kMaxMenuTextBytes, 'x');
  const std::string too_long(kMaxMenuTextBytes + 1, 'x');
  const std::string refusal = "a menu item's text holds 257 bytes, more than the 256 it may hold";
  // Text and id both sit exactly on the bound of 256 bytes and are accepted, which shows that the
  // refusals below come from the one extra byte.
  const Json a = ok("new", {{"kind", "MenuItem"}, {"text", longest}, {"id", longest}});
  EXPECT_EQ(ok("text", {{"rid", a["rid"]}}), longest);
  for (const char* kind : {"MenuItem", "Submenu", "Check", "Icon"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(failed("new", {{"kind", kind}, {"text", too_long}}), refusal);
  }
  EXPECT_EQ(failed("new", {{"kind", "Predefined"}, {"item", "About"}, {"text", too_long}}),
            refusal);
  EXPECT_EQ(failed("new", {{"kind", "MenuItem"}, {"text", "x"}, {"id", too_long}}),
            "a menu id holds 257 bytes, more than the 256 it may hold");
  // A Menu takes no text, so its id is the only string that can be too long here; the bound on ids
  // does not depend on the kind.
  EXPECT_EQ(failed("new", {{"kind", "Menu"}, {"id", too_long}}),
            "a menu id holds 257 bytes, more than the 256 it may hold");
  EXPECT_EQ(failed("set_text", {{"rid", a["rid"]}, {"text", too_long}}), refusal);
  EXPECT_EQ(ok("text", {{"rid", a["rid"]}}), longest);
}

// A toolkit that keeps a copy of the item ids of each menu it shows, changed only by what it is
// told, and lists the items it was told changed.
class MirrorToolkit final : public testing::FakeMenus {
 public:
  // Copies a menu and, through recursion, the submenus in it. The reference `copy` stays valid
  // while nested calls add entries, because inserting into a std::map does not move existing ones.
  // The recursion ends because the model refuses a submenu inside itself.
  void show(const MenuNode& menu) {
    std::vector<std::string>& copy = shown[menu.serial()];
    copy.clear();
    for (const auto& item : menu.items()) {
      copy.push_back(item->id());
      if (item->holds_items()) show(*item);
    }
  }
  void item_changed(const MenuNode& node) override { changed.push_back(node.id()); }
  // Expects to be called after the model has changed, since it reads the new items from the holder
  // at `position` onwards. Holders that were never shown are ignored and not counted. A submenu
  // that arrives this way is copied with its contents, so that later changes to it can be followed
  // too.
  void items_inserted(const MenuNode& holder, std::size_t position, std::size_t count) override {
    auto copy = shown.find(holder.serial());
    if (copy == shown.end()) return;
    ASSERT_LE(position + count, holder.items().size());
    for (std::size_t i = 0; i < count; ++i) {
      const MenuNode& item = *holder.items()[position + i];
      copy->second.insert(copy->second.begin() + static_cast<std::ptrdiff_t>(position + i),
                          item.id());
      if (item.holds_items()) show(item);
    }
    // Counts notices and not items: an insertion of two items in one call adds one.
    ++structural;
  }
  // Works from the position alone and checks it against its own copy, so a wrong position or a
  // missed earlier notice shows up here. If the removed item was a submenu, that submenu's own
  // entry stays in `shown`.
  void item_removed(const MenuNode& holder, std::size_t position) override {
    auto copy = shown.find(holder.serial());
    if (copy == shown.end()) return;
    ASSERT_LT(position, copy->second.size());
    copy->second.erase(copy->second.begin() + static_cast<std::ptrdiff_t>(position));
    ++structural;
  }

  // Keyed by serial and not by id, because ids are chosen by the page and may repeat, while each
  // node has its own serial.
  std::map<std::uint64_t, std::vector<std::string>> shown;
  std::vector<std::string> changed;
  int structural = 0;
};

class MenuChangesTest : public MenuFamilyTest {
 protected:
  // The member initialiser has already made `toolkit_` when this body runs. The test and the shell
  // share the same object, so the test can read what the commands reported to it.
  MenuChangesTest() {
    shell_.set_services(platform::Services(toolkit_, std::make_shared<const testing::FakeImages>(),
                                           path::SystemFolders{}));
  }
  // Turns a page's handle into the model's node by looking it up among the resources of the web
  // view `main`; ids that belong to another web view are not found.
  NodePtr model(const Json& handle) {
    return shell_.resources()->get<MenuNode>("main", handle["rid"].get<ResourceId>());
  }
  // The toolkit's copy of `menu` matches the model.
  void expect_in_step(const Json& menu) {
    SCOPED_TRACE(menu["id"].get<std::string>());
    const NodePtr node = model(menu);
    // This check has to come first: indexing the map below with an unknown serial would create an
    // empty entry, and an empty menu would then seem to match.
    ASSERT_TRUE(toolkit_->shown.contains(node->serial()));
    EXPECT_EQ(toolkit_->shown[node->serial()], ids(*node));
  }
  std::shared_ptr<MirrorToolkit> toolkit_ = std::make_shared<MirrorToolkit>();
};

TEST_F(MenuChangesTest, InsertsAndRemovalsReachTheToolkitAsTheyHappen) {
  const Json bar = ok("new", {{"kind", "Menu"}, {"id", "bar"}});
  const Json file = ok("new", {{"kind", "Submenu"}, {"id", "file"}, {"text", "File"}});
  ok("append", {{"rid", bar["rid"]}, {"items", Json::array({file["rid"], item("a")["rid"]})}});
  // The bar was filled before this call, while the toolkit had no copy of it, so that first append
  // is not counted. From here on the mirror is changed only by notices.
  toolkit_->show(*model(bar));

  // A submenu shown twice, items at both ends and in the middle, then removals by item and place.
  const Json b = item("b");
  const Json c = item("c");
  ok("append", {{"rid", file["rid"]}, {"items", Json::array({b["rid"], c["rid"]})}});
  ok("prepend", {{"rid", bar["rid"]}, {"items", Json::array({c["rid"]})}});
  ok("insert",
     {{"rid", bar["rid"]}, {"items", Json::array({b["rid"], item("d")["rid"]})}, {"position", 2}});
  const Json edit = ok("new", {{"kind", "Submenu"},
                               {"id", "edit"},
                               {"text", "Edit"},
                               {"items", Json::array({item("e")["rid"]})}});
  ok("insert", {{"rid", file["rid"]}, {"items", Json::array({edit["rid"]})}, {"position", 1}});
  expect_in_step(bar);
  expect_in_step(file);
  expect_in_step(edit);
  // `edit` entered the toolkit only through its insertion into `file`. This append is followed
  // only if that insertion also copied the submenu.
  ok("append", {{"rid", edit["rid"]}, {"items", Json::array({item("f")["rid"]})}});
  ok("remove", {{"rid", bar["rid"]}, {"item", b["rid"]}});
  ok("remove_at", {{"rid", file["rid"]}, {"position", 0}});
  ok("remove_at", {{"rid", bar["rid"]}, {"position", 0}});
  expect_in_step(bar);
  expect_in_step(file);
  expect_in_step(edit);
  // Counted from the moment the bar was shown: four insertions up to `edit`, one more into `edit`,
  // and three removals. The bar ends as [file, d, a] and `file` as [edit, c].
  EXPECT_EQ(toolkit_->structural, 8);
  EXPECT_TRUE(toolkit_->changed.empty());

  // Refused changes tell the toolkit nothing.
  failed("insert", {{"rid", bar["rid"]}, {"items", Json::array({b["rid"]})}, {"position", 99}});
  // Item `b` was already taken out of the bar above, so nothing is left to remove. The next call
  // would put `file` into `edit`, which is itself inside `file`, and is refused as a loop.
  failed("remove", {{"rid", bar["rid"]}, {"item", b["rid"]}});
  failed("append", {{"rid", edit["rid"]}, {"items", Json::array({file["rid"]})}});
  EXPECT_EQ(toolkit_->structural, 8);
}

TEST_F(MenuChangesTest, PropertyChangesNameOnlyTheirItem) {
  const Json a = item("a");
  const Json check = item("check", "Check");
  const Json icon = item("icon", "Icon");
  ok("set_text", {{"rid", a["rid"]}, {"text", "A"}});
  ok("set_enabled", {{"rid", a["rid"]}, {"enabled", false}});
  ok("set_accelerator", {{"rid", a["rid"]}, {"accelerator", "Ctrl+K"}});
  // Leaving the accelerator out clears it. That counts as a change like setting one does, so it
  // accounts for the fourth `a` in the list below.
  ok("set_accelerator", {{"rid", a["rid"]}});
  ok("set_checked", {{"rid", check["rid"]}, {"checked", true}});
  ok("set_icon", {{"rid", icon["rid"]}});
  EXPECT_EQ(toolkit_->changed, (std::vector<std::string>{"a", "a", "a", "a", "check", "icon"}));
  // None of these items is in a shown menu, and still each change is reported. Whether a changed
  // item is on screen is for the toolkit to decide.
  EXPECT_EQ(toolkit_->structural, 0);
  // Both values are refused before the item is touched, so the list stays at six entries.
  failed("set_accelerator", {{"rid", a["rid"]}, {"accelerator", "Ctrl+Nope"}});
  failed("set_text", {{"rid", a["rid"]}, {"text", std::string(kMaxMenuTextBytes + 1, 'x')}});
  EXPECT_EQ(toolkit_->changed.size(), 6u);
}

TEST_F(MenuFamilyTest, ItemsThePageClosedComeBackWithNewIds) {
  const Json menu = ok("new", {{"kind", "Menu"}});
  const Json a = item("a");
  ok("append", {{"rid", menu["rid"]}, {"items", Json::array({a["rid"]})}});
  // Closing gives up only the page's hold on the item. The menu still owns the node, so the item
  // keeps its id and text, and listing the menu has to open it again under a new resource id.
  ASSERT_TRUE(shell_.resources()->close("main", a["rid"].get<ResourceId>()));
  const Json listed = ok("items", {{"rid", menu["rid"]}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "a");
  EXPECT_NE(listed[0]["rid"], a["rid"]);
  EXPECT_EQ(ok("text", {{"rid", listed[0]["rid"]}}), "a text");
  // Asking again gives the same id: nothing piles up in the table.
  EXPECT_EQ(ok("items", {{"rid", menu["rid"]}}), listed);
}

TEST_F(MenuFamilyTest, Properties) {
  const Json plain = item("plain");
  EXPECT_EQ(ok("set_text", {{"rid", plain["rid"]}, {"text", "Renamed"}}), nullptr);
  EXPECT_EQ(ok("text", {{"rid", plain["rid"]}}), "Renamed");
  EXPECT_EQ(ok("set_enabled", {{"rid", plain["rid"]}, {"enabled", false}}), nullptr);
  EXPECT_EQ(ok("is_enabled", {{"rid", plain["rid"]}}), false);
  EXPECT_EQ(ok("set_accelerator", {{"rid", plain["rid"]}, {"accelerator", "Ctrl+R"}}), nullptr);
  // An explicit null clears the shortcut, just as leaving the argument out does. The failing call
  // after it shows that an unreadable shortcut is not treated as a request to clear.
  EXPECT_EQ(ok("set_accelerator", {{"rid", plain["rid"]}, {"accelerator", nullptr}}), nullptr);
  EXPECT_EQ(failed("set_accelerator", {{"rid", plain["rid"]}, {"accelerator", "Ctrl+"}}),
            "invalid accelerator `Ctrl+`: no key");
  EXPECT_EQ(failed("is_checked", {{"rid", plain["rid"]}}), "a MenuItem cannot be checked");
  // The kind is checked even when the icon is null: a MenuItem has no icon to clear, while an Icon
  // item further down accepts the same null.
  EXPECT_EQ(failed("set_icon", {{"rid", plain["rid"]}, {"icon", nullptr}}),
            "a MenuItem has no icon");

  const Json check = item("check", "Check");
  EXPECT_EQ(ok("set_checked", {{"rid", check["rid"]}, {"checked", true}}), nullptr);
  EXPECT_EQ(ok("is_checked", {{"rid", check["rid"]}}), true);
  EXPECT_EQ(failed("set_checked", {{"rid", check["rid"]}, {"checked", "yes"}}),
            "invalid args `checked` for command `set_checked`: invalid type: string \"yes\", "
            "expected a boolean");

  const Json icon = item("icon", "Icon");
  EXPECT_EQ(ok("set_icon", {{"rid", icon["rid"]}, {"icon", nullptr}}), nullptr);
  EXPECT_EQ(failed("set_icon", {{"rid", icon["rid"]}, {"icon", 77}}),
            "resource id 77 is not an image");

  const Json menu = ok("new", {{"kind", "Menu"}});
  EXPECT_EQ(failed("text", {{"rid", menu["rid"]}}), "a Menu has no text");
  EXPECT_EQ(failed("set_enabled", {{"rid", menu["rid"]}, {"enabled", true}}),
            "a Menu cannot be enabled or disabled");
  const Json separator = ok("new", {{"kind", "Predefined"}, {"item", "Separator"}});
  // Messages about predefined items name the item itself, here Separator, and not the kind
  // Predefined that was used to create it.
  EXPECT_EQ(failed("set_text", {{"rid", separator["rid"]}, {"text", "x"}}),
            "a Separator has no text");
  EXPECT_EQ(failed("set_accelerator", {{"rid", separator["rid"]}, {"accelerator", "A"}}),
            "a Separator has no accelerator");
  const Json sub = ok("new", {{"kind", "Submenu"}, {"text", "File"}});
  EXPECT_EQ(failed("set_accelerator", {{"rid", sub["rid"]}, {"accelerator", "A"}}),
            "a Submenu has no accelerator");
  EXPECT_EQ(failed("text", {{"rid", 9999}}), "resource id 9999 is not a menu or menu item");
}

TEST_F(MenuFamilyTest, CreateDefault) {
  const Json menu = ok("create_default");
  EXPECT_EQ(menu["kind"], "Menu");
  // The page made none of these submenus itself. Listing the menu opens each of them as a
  // resource, which is what makes the `text` and `items` calls below possible.
  const Json submenus = ok("items", {{"rid", menu["rid"]}});
  ASSERT_EQ(submenus.size(), 5u);
  EXPECT_EQ(submenus[0]["kind"], "Submenu");
  EXPECT_EQ(ok("text", {{"rid", submenus[0]["rid"]}}), "File");
  const Json help = ok("items", {{"rid", submenus[4]["rid"]}});
  EXPECT_EQ(ok("text", {{"rid", help[0]["rid"]}}), "About Tavrel");
}

TEST_F(MenuFamilyTest, ShowingNeedsAToolkitAndTheRightKind) {
  const Json sub = ok("new", {{"kind", "Submenu"}, {"text", "File"}});
  const Json menu = ok("new", {{"kind", "Menu"}});
  EXPECT_EQ(failed("set_as_window_menu", {{"rid", sub["rid"]}}),
            "only a Menu can be a window's menu bar, not a Submenu");
  // The menu is of the right kind here, so the call gets as far as looking up the window and fails
  // on its label.
  EXPECT_EQ(failed("set_as_window_menu", {{"rid", menu["rid"]}, {"window", "nowhere"}}),
            "window not found: nowhere");
  EXPECT_EQ(failed("popup", {{"rid", item("x")["rid"]}}), "a MenuItem cannot pop up");
  EXPECT_EQ(failed("set_as_windows_menu_for_nsapp", {{"rid", menu["rid"]}}),
            "set_as_windows_menu_for_nsapp is not supported on this platform");
  EXPECT_EQ(failed("set_as_help_menu_for_nsapp", {{"rid", menu["rid"]}}),
            "set_as_help_menu_for_nsapp is not supported on this platform");
}

TEST_F(MenuFamilyTest, APageNestingWithoutEndIsRefusedAtTheLimit) {
  // Each submenu is made holding the one before, as a page looping without end would.
  Json inner = item("leaf");
  std::string refusal;
  std::size_t made = 0;
  // The bound of 1000 only keeps the test finite if no refusal comes. `call` is used in place of
  // `ok` because a failed reply is the expected way out of the loop.
  for (std::size_t i = 0; i < 1000 && refusal.empty(); ++i) {
    Reply reply = call("new", {{"kind", "Submenu"},
                               {"id", "s" + std::to_string(i)},
                               {"text", "s"},
                               {"items", Json::array({inner["rid"]})}});
    if (!reply.ok()) {
      refusal = reply.message();
      break;
    }
    // Only an accepted submenu becomes the next `inner`, so after the loop it still names the
    // deepest one that could be made.
    inner = *reply;
    ++made;
  }
  // `s0` holds the leaf and has depth 1, so `s63` has depth 64 and is the last to be accepted.
  // That makes 64 submenus, and the refusal names `s64`.
  EXPECT_EQ(made, kMaxMenuDepth);
  EXPECT_EQ(refusal, "menu `s" + std::to_string(kMaxMenuDepth) +
                         "` would nest submenus more than 64 levels deep, the most a menu may "
                         "have");
  // The deepest menu the page could make still works, and appending it anywhere deeper fails.
  const Json bar = ok("new", {{"kind", "Menu"}, {"id", "bar"}});
  EXPECT_EQ(failed("append", {{"rid", bar["rid"]}, {"items", Json::array({inner["rid"]})}}),
            "menu `bar` would nest submenus more than 64 levels deep, the most a menu may have");
  // The refused append left the bar empty, and the check after it shows that the deep submenu
  // itself was not harmed by the attempt.
  EXPECT_TRUE(ok("items", {{"rid", bar["rid"]}}).empty());
  EXPECT_EQ(ok("items", {{"rid", inner["rid"]}}).size(), 1u);
}

TEST_F(MenuFamilyTest, TheEndOfTheDocumentDropsItsMenus) {
  const Json menu = ok("new", {{"kind", "Menu"}});
  const Json a = item("a");
  ok("append", {{"rid", menu["rid"]}, {"items", Json::array({a["rid"]})}});
  // Weak pointers watch the nodes without keeping them alive; the shared pointers returned by the
  // lookups are gone when each statement ends. The item is held twice, by the resource table and
  // by the menu, so it expires only if both let go.
  std::weak_ptr<MenuNode> watch_menu =
      shell_.resources()->get<MenuNode>("main", menu["rid"].get<ResourceId>());
  std::weak_ptr<MenuNode> watch_item =
      shell_.resources()->get<MenuNode>("main", a["rid"].get<ResourceId>());
  ASSERT_FALSE(watch_menu.expired());
  shell_.document_ended("main");
  EXPECT_TRUE(watch_menu.expired());
  EXPECT_TRUE(watch_item.expired());
  EXPECT_EQ(failed("items", {{"rid", menu["rid"]}}),
            "resource id " + menu["rid"].dump() + " is not a menu or menu item");
}

}  // namespace
}  // namespace tavrel::shell
