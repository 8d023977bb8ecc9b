/*
 * Builds real SQLite cookie stores in a temporary folder, damages them at the byte level and
 * checks that the damage is noticed and the store moved out of the way. Most tests ask
 * store_damage for the reason first and then call set_aside_damaged_store, because the second call
 * moves the file the first one reads. The time is passed in, which makes the name of the copy
 * predictable. The tests also check what is left behind: the contents of the copy, the journals
 * beside the store and copies made earlier.
 */
#include "shell/platform/gtk/profile_store_check.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tavrel::shell::gtk {
namespace {

namespace fs = std::filesystem;

// The stamp below is this instant written in UTC, so the two must be changed together.
constexpr std::time_t kNoon = 1798200000;  // 2026-12-25 12:00:00 UTC
constexpr char kStamp[] = ".damaged-20261225-120000";

// Opens or creates the database, runs the statements and closes it again, so that the file can
// then be cut or overwritten. A failed assertion leaves this function alone; the calling test runs
// on.
void execute(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // The message belongs to SQLite and is copied before it is freed. Freeing and closing come
  // before the assertion because a failed one returns at once.
  const std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(done, SQLITE_OK) << text;
}

// A cookie jar of the engine's layout with enough rows to span many pages.
void write_cookie_jar(const fs::path& path) {
  std::string sql =
      "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, "
      "path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, "
      "sameSite INTEGER);"
      "CREATE INDEX by_host ON moz_cookies (host);BEGIN;";
  // 400 values of 200 bytes are 80,000 bytes, more than 19 pages of 4096 before names and index
  // are counted. The tests that cut or overwrite whole pages depend on this size.
  for (int row = 0; row < 400; ++row) {
    sql += "INSERT INTO moz_cookies (name, value, host, path, expiry) VALUES ('session" +
           std::to_string(row) + "', '" + std::string(200, char('a' + row % 26)) +
           "', 'tavrel.school.example', '/', 1900000000);";
  }
  execute(path, sql + "COMMIT;");
}

// Reads raw bytes, white space included. A file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line runs. Existing content is replaced.
void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ProfileStoreCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and afterwards the
    // same string holds the folder's name.
    std::string pattern = (fs::temp_directory_path() / "store-check-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    store_ = folder_ / "cookies.sqlite";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path store_;
};

TEST_F(ProfileStoreCheck, SoundOrAbsentStoresStayWhereTheyAre) {
  EXPECT_EQ(store_damage(store_), std::nullopt);
  auto absent = set_aside_damaged_store(store_, kNoon);
  // The result has two layers: the outer one says whether the operation worked, the inner optional
  // whether anything was moved. A sound or absent store is a success with nothing inside.
  ASSERT_TRUE(absent) << absent.message();
  EXPECT_EQ(*absent, std::nullopt);
  EXPECT_FALSE(fs::exists(store_)) << "checking an absent store must not create one";

  // An empty file is an empty database, as SQLite itself creates them.
  write_all(store_, "");
  EXPECT_EQ(store_damage(store_), std::nullopt);

  fs::remove(store_);
  write_cookie_jar(store_);
  const std::string before = read_all(store_);
  auto sound = set_aside_damaged_store(store_, kNoon);
  ASSERT_TRUE(sound) << sound.message();
  EXPECT_EQ(*sound, std::nullopt);
  EXPECT_EQ(read_all(store_), before);
  // One entry means the store alone: the check left no journal and no copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// One way to damage a store. `make` creates everything at the given path itself, so it expects
// nothing to be there.
struct Damage {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* reason;  // a part of the reason given
};

TEST_F(ProfileStoreCheck, DamagedStoresAreMovedAsideWithTheTimeInTheirName) {
  const Damage cases[] = {
      {"half-truncated",
       [](const fs::path& path) {
         write_cookie_jar(path);
         // The header still states the full page count, while half of the pages are gone.
         fs::resize_file(path, fs::file_size(path) / 2);
       },
       "malformed"},
      {"garbage",
       [](const fs::path& path) { write_all(path, std::string(5000, '\x5a') + "not sqlite"); },
       "not a database"},
      {"header only",
       [](const fs::path& path) {
         write_cookie_jar(path);
         // 100 bytes is the length of SQLite's file header, so the file is recognised as a
         // database but its first page is incomplete.
         fs::resize_file(path, 100);
       },
       "malformed"},
      {"folder",
       [](const fs::path& path) {
         fs::create_directory(path);
         write_all(path / "inside", "kept");
       },
       "a folder is in its place"},
  };
  // Every round uses the same time, so the copy is removed at the end; if it stayed, the next one
  // would get a numbered name.
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.name);
    damage.make(store_);
    const bool folder = fs::is_directory(store_);
    // Read before either function touches the store, so the comparison below covers both the check
    // and the move.
    const std::string before = folder ? read_all(store_ / "inside") : read_all(store_);

    const auto reason = store_damage(store_);
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find(damage.reason), std::string::npos) << *reason;

    auto moved = set_aside_damaged_store(store_, kNoon);
    ASSERT_TRUE(moved) << moved.message();
    ASSERT_TRUE(moved->has_value());
    const fs::path aside = store_.string() + kStamp;
    EXPECT_EQ((*moved)->moved_to, aside.string());
    EXPECT_EQ((*moved)->reason, *reason);
    // symlink_status does not follow links, so even a dangling link left at the old path would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(store_)));
    EXPECT_EQ(folder ? read_all(aside / "inside") : read_all(aside), before);
    fs::remove_all(aside);
  }
}

// Pages written over inside a store of the right size: what an interrupted writer can leave, or
// the disk. A small store has every page read at every start; its journal or write-ahead log
// beside it has that after an unclean end too.
TEST_F(ProfileStoreCheck, PagesDamagedInsideAreFoundInASmallStoreOrAfterAnUncleanEnd) {
  for (const char* companion : {"", "-journal", "-wal"}) {
    SCOPED_TRACE(companion);
    write_cookie_jar(store_);
    std::string bytes = read_all(store_);
    const std::size_t size = bytes.size();
    ASSERT_GT(size, 8u * 4096u);
    // Bytes 16392 to 18391 are overwritten, all within the fifth page (16384 to 20479). As many
    // bytes go in as come out, so the file size gives nothing away and the page itself has to be
    // read.
    bytes.replace(4 * 4096 + 8, 2000, std::string(2000, '\xff'));
    write_all(store_, bytes);
    ASSERT_EQ(fs::file_size(store_), size);
    // The companion file is empty: there is nothing in it to replay, and its presence alone stands
    // for the unclean end.
    if (*companion != '\0') write_all(store_.string() + companion, "");

    const auto reason = store_damage(store_);
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->empty());
    auto moved = set_aside_damaged_store(store_, kNoon);
    ASSERT_TRUE(moved) << moved.message();
    ASSERT_TRUE(moved->has_value());
    EXPECT_FALSE(fs::exists(store_));
    // The companion must not stay beside the path where a new store will be created.
    if (*companion != '\0') EXPECT_FALSE(fs::exists(store_.string() + companion));
    // A fresh folder clears the copy and any companion, so the next round can use the same time
    // and name.
    fs::remove_all(folder_);
    fs::create_directory(folder_);
  }
}

// Lost pages need no interrupted writer: a store cut short is found from its header alone.
TEST_F(ProfileStoreCheck, AStoreCutShortIsFoundWithoutAJournal) {
  write_cookie_jar(store_);
  const auto whole = fs::file_size(store_);
  // One page is removed from the end while the header keeps the old count. The reason has to name
  // both sizes: a store of 98304 bytes would be reported as 94208 of its 98304.
  fs::resize_file(store_, whole - 4096);
  const auto reason = store_damage(store_);
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("malformed"), std::string::npos) << *reason;
  EXPECT_NE(reason->find(std::to_string(whole - 4096) + " of its " + std::to_string(whole)),
            std::string::npos)
      << *reason;
}

TEST_F(ProfileStoreCheck, NoJournalStaysBesideTheFreshStoreAndEarlierCopiesAreKept) {
  // Copies set aside earlier in the same second keep their names.
  write_all(store_.string() + kStamp, "first");
  // The plain stamp and `-2` are both taken, so the new copy has to become `-3`. Overwriting
  // either would lose an earlier copy, which the reads at the end would show.
  write_all(store_.string() + kStamp + "-2", "second");
  write_all(store_, "garbage that is no database at all, long enough to be read as a header....");
  write_all(store_.string() + "-journal", "journal");

  auto moved = set_aside_damaged_store(store_, kNoon);
  ASSERT_TRUE(moved) << moved.message();
  ASSERT_TRUE(moved->has_value());
  const std::string aside = store_.string() + kStamp + "-3";
  EXPECT_EQ((*moved)->moved_to, aside);
  // SQLite may have dealt with the journal while checking; none may be left to replay into the
  // fresh store.
  EXPECT_TRUE(fs::exists(aside));
  EXPECT_FALSE(fs::exists(store_.string() + "-journal"));
  EXPECT_EQ(read_all(store_.string() + kStamp), "first");
  EXPECT_EQ(read_all(store_.string() + kStamp + "-2"), "second");
  // With the damaged file gone the path is simply absent, which counts as no damage, so a second
  // check finds nothing more to move.
  EXPECT_EQ(store_damage(store_), std::nullopt);
}

}  // namespace
}  // namespace tavrel::shell::gtk
