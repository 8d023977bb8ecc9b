// Lexical POSIX paths, the folders that resolve_directory names, and the path family's commands
// with their argument errors.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "families_fixture.h"
#include "shell/families/builtin_families.h"
#include "shell/families/path_folders.h"
#include "shell/families/path_lexical.h"
#include "shell/shell_context.h"

namespace tavrel::shell {
namespace {

// Checks the path code at two levels: direct calls to the functions in path::, and the same
// operations run as named commands with JSON arguments through the fixture's ok and failed
// helpers. The direct tests pass in everything a result depends on, including the working
// directory for resolve and the folder set for directory_path. The command tests instead read both
// from the services set on the shell. sample_folders feeds both levels, so a changed value there
// must be matched in the expected strings of the folder tests and the command tests.
struct LexicalCase {
  std::string path;
  std::string basename;
  std::string dirname;
  std::string extname;
  std::string normalized;
  bool absolute;
};

// Basename and dirname ignore trailing slashes, while normalize keeps one, so "a/../" gives "./"
// and not ".". Dirname leaves dots unresolved: "a/b/../c" gives "a/b/..". Normalize drops a ".."
// that would climb above the root but keeps it in a relative path, as "/.." and "../../a" show. A
// dot that opens the name starts no extension, so ".bashrc" has none, yet "..a" has ".a" from its
// second dot; the name ".." is an exception with none.
TEST(PathLexical, TableOfCases) {
  // Rows are filled by position in the field order of LexicalCase. The first five values are all
  // strings, so two swapped columns would still compile.
  const std::vector<LexicalCase> cases = {
      {"", "", ".", "", ".", false},
      {"/", "/", "/", "", "/", true},
      {"//", "/", "/", "", "/", true},
      {"a", "a", ".", "", "a", false},
      {"a/", "a", ".", "", "a/", false},
      {"..", "..", ".", "", "..", false},
      {".", ".", ".", "", ".", false},
      {"a//b", "b", "a", "", "a/b", false},
      {"/a", "a", "/", "", "/a", true},
      {"//a", "a", "/", "", "/a", true},
      {"/a/b/", "b", "/a", "", "/a/b/", true},
      {"a/b/../c", "c", "a/b/..", "", "a/c", false},
      {"../../a", "a", "../..", "", "../../a", false},
      {"a/../..", "..", "a/..", "", "..", false},
      {"/..", "..", "/", "", "/", true},
      {"/../a/./b", "b", "/../a/.", "", "/a/b", true},
      {"./a/", "a", ".", "", "a/", false},
      {"a/..", "..", "a", "", ".", false},
      {"a/../", "..", "a", "", "./", false},
      {"file.tar.gz", "file.tar.gz", ".", ".gz", "file.tar.gz", false},
      {"dir.d/file", "file", "dir.d", "", "dir.d/file", false},
      {".bashrc", ".bashrc", ".", "", ".bashrc", false},
      {".config.json", ".config.json", ".", ".json", ".config.json", false},
      {"a.", "a.", ".", ".", "a.", false},
      {"..a", "..a", ".", ".a", "..a", false},
      {"...", "...", ".", ".", "...", false},
      {"/x/photo.JPG/", "photo.JPG", "/x", ".JPG", "/x/photo.JPG/", true},
  };
  for (const LexicalCase& c : cases) {
    // The trace adds the input path to a failure message; without it a failed row could not be
    // told from the others.
    SCOPED_TRACE("path \"" + c.path + "\"");
    EXPECT_EQ(path::basename(c.path), c.basename);
    EXPECT_EQ(path::dirname(c.path), c.dirname);
    EXPECT_EQ(path::extname(c.path), c.extname);
    EXPECT_EQ(path::normalize(c.path), c.normalized);
    EXPECT_EQ(path::is_absolute(c.path), c.absolute);
  }
}

// Trailing slashes go before the suffix is compared. The suffix is plain text, not an extension,
// so removing "pdf" leaves the dot in "report.".
TEST(PathLexical, BasenameSuffix) {
  EXPECT_EQ(path::basename("/a/report.pdf", ".pdf"), "report");
  EXPECT_EQ(path::basename("/a/report.pdf/", ".pdf"), "report");
  EXPECT_EQ(path::basename("/a/report.pdf", "pdf"), "report.");
  // The whole name is never removed, and a suffix that does not end the name changes nothing.
  EXPECT_EQ(path::basename("/a/.pdf", ".pdf"), ".pdf");
  EXPECT_EQ(path::basename("report.pdf", ".txt"), "report.pdf");
}

// Empty parts are skipped, the rest are joined with slashes and the result is normalized: "a", ""
// and "../b" become "a/../b", then "b". With nothing left to join the result is ".".
TEST(PathLexical, Join) {
  EXPECT_EQ(path::join({}), ".");
  EXPECT_EQ(path::join({"", ""}), ".");
  EXPECT_EQ(path::join({"a", "b"}), "a/b");
  EXPECT_EQ(path::join({"/a/", "/b/"}), "/a/b/");
  EXPECT_EQ(path::join({"a", "", "../b"}), "b");
  EXPECT_EQ(path::join({"a", "../.."}), "..");
  EXPECT_EQ(path::join({"/", ".."}), "/");
  // An absolute part is joined like any other, not a new start.
  EXPECT_EQ(path::join({"/home", "/etc/passwd"}), "/home/etc/passwd");
}

// The last absolute part wins and discards all before it; the second argument is the base only
// when no part is absolute. Unlike join, the result loses its trailing slash, so "a" and "b/"
// under "/work" give "/work/a/b".
TEST(PathLexical, Resolve) {
  EXPECT_EQ(path::resolve({}, "/work"), "/work");
  EXPECT_EQ(path::resolve({"a", "b/"}, "/work"), "/work/a/b");
  EXPECT_EQ(path::resolve({"a", "/etc", "x"}, "/work"), "/etc/x");
  EXPECT_EQ(path::resolve({"/a", "/b", "c/.."}, "/work"), "/b");
  // Four steps up from a folder two levels deep stop at the root.
  EXPECT_EQ(path::resolve({"../../../.."}, "/work/x"), "/");
  EXPECT_EQ(path::resolve({"", ""}, "/work"), "/work");
  EXPECT_EQ(path::resolve({"/", "a", "", "/b/", "c"}, "/work"), "/b/c");
}

// Many parts are joined in time linear in their total length; building the path by prepending
// each part took seconds for a few hundred thousand.
TEST(PathLexical, ResolveOfManyPartsIsLinear) {
  const std::vector<std::string> parts(400000, "a");
  const auto started = std::chrono::steady_clock::now();
  const std::string resolved = path::resolve(parts, "/w");
  const auto took = std::chrono::steady_clock::now() - started;
  // "/w" is two characters and each part adds "/a", two more: 2 + 2 * 400000 = 800002.
  EXPECT_EQ(resolved.size(), 2 + 2 * parts.size());
  EXPECT_EQ(resolved.substr(0, 6), "/w/a/a");
  // The limit is deliberately loose, so that a slow or busy machine does not fail the test.
  EXPECT_LT(took, std::chrono::seconds(10));
}

// Each field has a different value, so a kind that reads the wrong field shows up as a wrong path.
path::SystemFolders sample_folders() {
  path::SystemFolders folders;
  folders.home = "/home/t";
  folders.cache = "/home/t/.cache";
  folders.config = "/home/t/.config";
  folders.data = "/home/t/.local/share";
  folders.runtime = "/run/user/1000";
  folders.temp = "/tmp";
  folders.current = "/work/dir";
  folders.executable = "/home/t/.local/bin";
  folders.desktop = "/home/t/Desktop";
  folders.documents = "/home/t/Documents";
  folders.downloads = "/home/t/Downloads";
  folders.music = "/home/t/Music";
  folders.pictures = "/home/t/Pictures";
  folders.public_share = "/home/t/Public";
  folders.templates = "/home/t/Templates";
  folders.videos = "/home/t/Videos";
  return folders;
}

// Some kinds are built from another folder: Font adds "fonts" to the data folder, the App kinds
// add the identifier, and AppLog adds "logs" after it. Data and LocalData give the same path, so
// only the name round trip tells them apart.
TEST(PathFolders, EveryKind) {
  const path::SystemFolders folders = sample_folders();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Audio", "/home/t/Music"},
      {"Cache", "/home/t/.cache"},
      {"Config", "/home/t/.config"},
      {"Data", "/home/t/.local/share"},
      {"LocalData", "/home/t/.local/share"},
      {"Desktop", "/home/t/Desktop"},
      {"Document", "/home/t/Documents"},
      {"Download", "/home/t/Downloads"},
      {"Executable", "/home/t/.local/bin"},
      {"Font", "/home/t/.local/share/fonts"},
      {"Home", "/home/t"},
      {"Picture", "/home/t/Pictures"},
      {"Public", "/home/t/Public"},
      {"Runtime", "/run/user/1000"},
      {"Template", "/home/t/Templates"},
      {"Video", "/home/t/Videos"},
      {"App", "/home/t/.config/org.example.app"},
      {"AppConfig", "/home/t/.config/org.example.app"},
      {"AppData", "/home/t/.local/share/org.example.app"},
      {"AppLocalData", "/home/t/.local/share/org.example.app"},
      {"AppCache", "/home/t/.cache/org.example.app"},
      {"AppLog", "/home/t/.local/share/org.example.app/logs"},
      {"Temp", "/tmp"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    auto kind = path::parse_directory_kind(name);
    // Must be an ASSERT, since the lines below dereference the result; a failure ends the whole
    // test, not just this row.
    ASSERT_TRUE(kind.ok()) << kind.message();
    EXPECT_EQ(path::directory_kind_name(*kind), name);
    auto folder = path::directory_path(*kind, folders, "org.example.app");
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(*folder, expected);
  }
}

// An unset folder and an empty one give the same error, which names the kind and not the field.
// Resource fails whatever the folders hold.
TEST(PathFolders, KindsWithoutAFolder) {
  path::SystemFolders folders = sample_folders();
  folders.music.reset();
  folders.templates = "";
  EXPECT_EQ(path::directory_path(path::DirectoryKind::Audio, folders, "id").message(),
            "the Audio directory is not set up for this user");
  EXPECT_EQ(path::directory_path(path::DirectoryKind::Template, folders, "id").message(),
            "the Template directory is not set up for this user");
  EXPECT_EQ(path::directory_path(path::DirectoryKind::Resource, folders, "id").message(),
            "there is no Resource directory: this program installs no resource files");
  // Kind names are case-sensitive, and the message repeats the text as given, even when it is
  // empty.
  EXPECT_EQ(path::parse_directory_kind("audio").message(), "unknown directory kind `audio`");
  EXPECT_EQ(path::parse_directory_kind("").message(), "unknown directory kind ``");
}

class PathFamilyTest : public FamilyFixture {
 protected:
  // GoogleTest builds a new fixture object for each test, so every test starts with its own path
  // family.
  PathFamilyTest() : FamilyFixture(make_path_family) {}
};

TEST_F(PathFamilyTest, Commands) {
  EXPECT_EQ(ok("basename", {{"path", "/a/b.txt"}}), "b.txt");
  EXPECT_EQ(ok("basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
  EXPECT_EQ(ok("dirname", {{"path", "a//b"}}), "a");
  EXPECT_EQ(ok("extname", {{"path", "a/b.txt"}}), ".txt");
  EXPECT_EQ(ok("is_absolute", {{"path", "/x"}}), true);
  EXPECT_EQ(ok("normalize", {{"path", "a/./b/../c"}}), "a/c");
  EXPECT_EQ(ok("join", {{"paths", {"a", "b", "../c"}}}), "a/c");
  // The expected message names the command twice, so it is assembled from the loop variable.
  for (const char* command : {"basename", "dirname", "extname", "is_absolute", "normalize"}) {
    EXPECT_EQ(failed(command, Json::object()), std::string("invalid args `path` for command `") +
                                                   command + "`: command " + command +
                                                   " missing required key path");
  }
  // A single string is not accepted as a list of one part.
  EXPECT_EQ(failed("join", {{"paths", "a/b"}}),
            "invalid args `paths` for command `join`: invalid type: string \"a/b\", expected a "
            "sequence of strings");
}

TEST_F(PathFamilyTest, FoldersComeFromThePlatformServices) {
  // This check has to come before set_services: the arguments are valid, and the call fails only
  // because there is no working directory to resolve against.
  EXPECT_EQ(failed("resolve", {{"paths", Json::array({"a"})}}),
            "the user's folders are not available");
  shell_.set_services(testing::fake_services(sample_folders()));
  // The base is folders.current, so "/work/dir" with "a" and "../b" gives "/work/dir/b".
  EXPECT_EQ(ok("resolve", {{"paths", {"a", "../b"}}}), "/work/dir/b");
  EXPECT_EQ(ok("resolve_directory", {{"directory", "AppData"}}),
            "/home/t/.local/share/" + description_.app_identifier);
  // The optional path is added to the folder and the result normalized, which removes "notes/..".
  EXPECT_EQ(ok("resolve_directory", {{"directory", "Document"}, {"path", "notes/../roll.csv"}}),
            "/home/t/Documents/roll.csv");
  // A null path counts as one left out.
  EXPECT_EQ(ok("resolve_directory", {{"directory", "Home"}, {"path", nullptr}}), "/home/t");
  EXPECT_EQ(failed("resolve_directory", {{"directory", "Nowhere"}}),
            "unknown directory kind `Nowhere`");
  // A value of the wrong type is reported as an argument error, unlike the unknown name above,
  // which is a string but matches no kind.
  EXPECT_EQ(failed("resolve_directory", {{"directory", 3}}),
            "invalid args `directory` for command `resolve_directory`: invalid type: integer `3`, "
            "expected a string");
}

}  // namespace
}  // namespace tavrel::shell
