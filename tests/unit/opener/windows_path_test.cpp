/*
 * Checks how Windows paths are split and compared as text: the parent of a path, a key for
 * comparing folders, and two tests of a path's form. The paths are plain strings that need not
 * exist, and the rules differ between the plain form, where "/" separates names, and the verbatim
 * form, where it doesn't.
 */
#include "opener/windows_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavrel::opener {
namespace {

std::string printable(std::u16string_view text) {
  return std::string(text.begin(), text.end());  // the cases are ASCII
}

// A root has no parent, whether it is a drive or a server share, and a parent that is a root keeps
// its final backslash.
TEST(WindowsParent, Table) {
  struct Case {
    std::u16string path;
    std::optional<std::u16string> parent;
  };
  const Case cases[] = {
      {u"C:\\a\\b.txt", u"C:\\a"},
      {u"C:\\a.txt", u"C:\\"},
      {u"C:\\a\\b\\", u"C:\\a"},
      {u"C:\\a\\\\b", u"C:\\a"},
      {u"C:/a/b", u"C:/a"},
      {u"C:\\", std::nullopt},
      {u"C:", std::nullopt},
      {u"\\\\?\\C:\\a\\b", u"\\\\?\\C:\\a"},
      {u"\\\\?\\C:\\a", u"\\\\?\\C:\\"},
      {u"\\\\?\\C:\\", std::nullopt},
      // In the verbatim form "/" is part of a name.
      {u"\\\\?\\C:\\a/b", u"\\\\?\\C:\\"},
      {u"\\\\server\\share\\f.txt", u"\\\\server\\share\\"},
      {u"\\\\server\\share\\", std::nullopt},
      {u"\\\\?\\UNC\\server\\share\\d\\f", u"\\\\?\\UNC\\server\\share\\d"},
  };
  for (const Case& c : cases) {
    const auto parent = windows_parent(c.path);
    EXPECT_EQ(parent.has_value(), c.parent.has_value()) << printable(c.path);
    // Both must hold a value before they are dereferenced; a mismatch was already reported above.
    if (parent && c.parent) {
      EXPECT_EQ(*parent, *c.parent) << printable(c.path);
    }
  }
}

// Keys ignore a trailing separator and "." names, but keep letter case and the difference between
// plain and verbatim.
TEST(WindowsComponentKey, SameFolderSameKey) {
  EXPECT_EQ(component_key(u"C:\\a\\"), component_key(u"C:\\a"));
  EXPECT_EQ(component_key(u"C:\\a\\.\\b"), component_key(u"C:/a/b"));
  EXPECT_NE(component_key(u"C:\\a"), component_key(u"C:\\A"));
  EXPECT_NE(component_key(u"C:\\a"), component_key(u"\\\\?\\C:\\a"));
  EXPECT_NE(component_key(u"\\\\?\\C:\\a/b"), component_key(u"\\\\?\\C:\\a\\b"));
}

TEST(WindowsPathForms, VerbatimAndDriveOnly) {
  EXPECT_TRUE(is_verbatim(u"\\\\?\\C:\\a"));
  EXPECT_FALSE(is_verbatim(u"\\\\.\\C:\\a"));
  EXPECT_TRUE(is_drive_only(u"c:"));
  EXPECT_FALSE(is_drive_only(u"C:\\"));
  EXPECT_FALSE(is_drive_only(u"1:"));
}

}  // namespace
}  // namespace tavrel::opener
