// The start-up check of the profile's cookie store (store_damage) on a large store: 50,000
// cookies of the engine's layout, some 30 MiB, after a clean end (nothing beside the store) and
// after an unclean one (a journal beside it, which has every page read), beside SQLite's own
// checks of the same file (the full integrity check, the quick check) and beside merely opening
// it and reading its schema, which the engine does anyway. The store is in the page cache, as at
// a start soon after an earlier one. Prints the store's size, then the time per check.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/platform/gtk/profile_store_check.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCookies = 50000;

void execute(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "profile_store_bench: %s\n", message ? message : "sqlite3_exec failed");
    std::exit(1);
  }
}

// A cookie jar of the engine's layout: one table and its host index, with values of a few
// hundred bytes, as session and tracking cookies have.
struct Store {
  Store() {
    std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
    folder = pattern;
    path = (folder / "cookies.sqlite").string();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
    execute(db,
            "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, "
            "path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly "
            "INTEGER, sameSite INTEGER);"
            "CREATE INDEX by_host ON moz_cookies (host);BEGIN;");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, "
                       "isSecure, isHttpOnly, sameSite) VALUES (?, ?, ?, '/', 1900000000, "
                       "1798200000, 1, 1, 1)",
                       -1, &insert, nullptr);
    for (int row = 0; row < kCookies; ++row) {
      const std::string name = "cookie" + std::to_string(row);
      const std::string value(300 + row % 400, char('a' + row % 26));
      const std::string host = "site" + std::to_string(row % 5000) + ".school.example";
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, host.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::exit(1);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    execute(db, "COMMIT;");
    sqlite3_close(db);
  }
  ~Store() { fs::remove_all(folder); }

  fs::path folder;
  std::string path;
};

Store& store() {
  static Store s;
  return s;
}

// Runs one statement that yields one text row on the store, as store_damage does.
std::string pragma(const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(store().path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  std::string verdict;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    verdict = text ? text : "";
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return verdict;
}

void StoreDamage(benchmark::State& state) {
  for (auto _ : state) {
    auto damage = tavrel::shell::gtk::store_damage(store().path);
    if (damage) state.SkipWithError(damage->c_str());
    benchmark::DoNotOptimize(damage);
  }
}

// An empty journal is no hot journal: SQLite leaves the store as it is and the journal is
// written again before each check.
void StoreDamageAfterUncleanEnd(benchmark::State& state) {
  const std::string journal = store().path + "-journal";
  for (auto _ : state) {
    state.PauseTiming();
    std::fclose(std::fopen(journal.c_str(), "wb"));
    state.ResumeTiming();
    auto damage = tavrel::shell::gtk::store_damage(store().path);
    if (damage) state.SkipWithError(damage->c_str());
    benchmark::DoNotOptimize(damage);
  }
  fs::remove(journal);
}

void IntegrityCheck(benchmark::State& state) {
  for (auto _ : state) {
    if (pragma("PRAGMA integrity_check(1)") != "ok") state.SkipWithError("not ok");
  }
}

void QuickCheck(benchmark::State& state) {
  for (auto _ : state) {
    if (pragma("PRAGMA quick_check(1)") != "ok") state.SkipWithError("not ok");
  }
}

// What opening the store costs before any check: the schema is read on the first statement.
void OpenAndReadSchema(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(pragma("PRAGMA schema_version"));
  }
}

BENCHMARK(StoreDamage)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDamageAfterUncleanEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(IntegrityCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndReadSchema)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("cookie store: %d cookies, %.1f MiB\n", kCookies,
              static_cast<double>(fs::file_size(store().path)) / (1024.0 * 1024.0));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
