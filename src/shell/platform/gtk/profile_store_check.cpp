#include "shell/platform/gtk/profile_store_check.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace tavrel::shell::gtk {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

std::optional<std::string> store_damage(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found && !exists(path)) return std::nullopt;
  if (status.type() == fs::file_type::directory) return "a folder is in its place";
  if (status.type() != fs::file_type::regular) return "it is not a regular file";

  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
  if (opened != SQLITE_OK) return database_message(db.get(), opened);

  sqlite3_stmt* raw_statement = nullptr;
  const int prepared =
      sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check(1)", -1, &raw_statement, nullptr);
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw_statement);
  if (prepared != SQLITE_OK) return database_message(db.get(), prepared);
  const int stepped = sqlite3_step(statement.get());
  if (stepped != SQLITE_ROW) return database_message(db.get(), stepped);
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  if (!verdict) return "the integrity check gave no verdict";
  if (std::string_view(verdict) != "ok") return verdict;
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
