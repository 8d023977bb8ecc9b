#include "shell/platform/gtk/profile_store_check.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace tavrel::shell::gtk {

namespace {

namespace fs = std::filesystem;

// Up to this size a start reads every page of the store: a few milliseconds.
constexpr std::uintmax_t kEveryPageReadUpTo = 1024 * 1024;

// The files SQLite keeps beside a database. A journal left over from the damaged store must go
// with it: SQLite would replay it into the fresh store of the same name.
constexpr std::array<const char*, 3> kCompanions = {"-journal", "-wal", "-shm"};

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

std::string database_message(sqlite3* db, int code) {
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

std::string timestamp(std::time_t now) {
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

bool exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::uint32_t big_endian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | bytes[i];
  return value;
}

// When the store's header states its size (as every SQLite since 3.7.0 writes it), a file shorter
// than that (`size` bytes long) has lost pages. Nothing when the file is whole, or not an SQLite
// file at all (SQLite itself then says what it is).
std::optional<std::string> cut_short(const std::string& path, std::uintmax_t size) {
  unsigned char header[100];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  const std::size_t read = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (read < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) return std::nullopt;
  const std::uint32_t page_size_field = big_endian(header + 16, 2);
  const std::uint64_t page_size = page_size_field == 1 ? 65536 : page_size_field;
  const std::uint32_t change_counter = big_endian(header + 24, 4);
  const std::uint32_t pages = big_endian(header + 28, 4);
  const std::uint32_t valid_for = big_endian(header + 92, 4);
  if (pages == 0 || valid_for != change_counter || size >= pages * page_size) return std::nullopt;
  return std::string(sqlite3_errstr(SQLITE_CORRUPT)) + ": the file holds " + std::to_string(size) +
         " of its " + std::to_string(pages * page_size) + " bytes";
}

// Runs `sql`, which yields one row, and gives its first column's text ("" for none), or the
// error's message.
Result<std::string> single_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw_statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql, -1, &raw_statement, nullptr);
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw_statement);
  if (prepared != SQLITE_OK) return make_error(database_message(db, prepared));
  const int stepped = sqlite3_step(statement.get());
  if (stepped != SQLITE_ROW) return make_error(database_message(db, stepped));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  return std::string(text ? text : "");
}

}  // namespace

std::optional<std::string> store_damage(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found && !exists(path)) return std::nullopt;
  if (status.type() == fs::file_type::directory) return "a folder is in its place";
  if (status.type() != fs::file_type::regular) return "it is not a regular file";

  // Every page is read (some 5.6 ms per MiB of cookies) when the store is small, as one
  // service's is, and when a writer did not end cleanly, which leaves its rollback journal or
  // write-ahead log beside the store and may have left pages of a whole-looking store half
  // written. After a clean end the header's size is held against the file's first; a large store
  // then gets only a read of the schema, so that it does not cost a start some 170 ms per 30 MiB.
  const bool unclean_end = exists(path + "-journal") || exists(path + "-wal");
  const std::uintmax_t size = fs::file_size(path, error);
  const bool read_every_page = unclean_end || error || size <= kEveryPageReadUpTo;
  if (!unclean_end && !error) {
    if (auto damage = cut_short(path, size)) return damage;
  }

  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (opened != SQLITE_OK) return database_message(db.get(), opened);

  if (!read_every_page) {
    auto schema = single_text(db.get(), "SELECT count(*) FROM sqlite_master");
    if (!schema) return schema.message();
    return std::nullopt;
  }
  auto verdict = single_text(db.get(), "PRAGMA integrity_check(1)");
  if (!verdict) return verdict.message();
  if (verdict->empty()) return "the integrity check gave no verdict";
  if (*verdict != "ok") return *verdict;
  return std::nullopt;
}

Result<std::optional<SetAsideStore>> set_aside_damaged_store(const std::string& path,
                                                             std::time_t now) {
  std::optional<std::string> damage = store_damage(path);
  if (!damage) return std::optional<SetAsideStore>();

  const std::string base = path + ".damaged-" + timestamp(now);
  std::string target = base;
  for (int attempt = 2; exists(target) || exists(target + kCompanions[0]); ++attempt)
    target = base + "-" + std::to_string(attempt);

  std::error_code error;
  fs::rename(path, target, error);
  if (error) {
    return make_error("cannot move the damaged store " + path + " aside (" + *damage +
                      "): " + error.message());
  }
  for (const char* companion : kCompanions) {
    if (!exists(path + companion)) continue;
    fs::rename(path + companion, target + companion, error);
    if (error) {
      return make_error("cannot move " + path + companion + " aside: " + error.message());
    }
  }
  return std::optional<SetAsideStore>(SetAsideStore{std::move(*damage), std::move(target)});
}

}  // namespace tavrel::shell::gtk
