#pragma once
// A damaged SQLite store in the profile (the cookie jar) is found before the engine opens it, and
// moved aside under a time-stamped name, so that the engine starts a fresh store in its place.
// Left where it is, the engine would read nothing from it and never write to it again.

#include <ctime>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavrel::shell::gtk {

// Why the store at `path` cannot be used, or nothing when it is sound or absent. A store whose
// last writer ended cleanly (no journal or write-ahead log beside it) is checked for lost pages
// and a readable schema; after an unclean end every page is checked. Opening a sound store may
// roll back a journal that an interrupted write left behind, as any opener of it would.
std::optional<std::string> store_damage(const std::string& path);

struct SetAsideStore {
  std::string reason;    // what is wrong with it, from store_damage
  std::string moved_to;  // where the store is now
};

// Moves a damaged store at `path`, and the journal files beside it, to
// "<path>.damaged-YYYYMMDD-HHMMSS" (UTC of `now`, with "-2", "-3"... when that name is taken).
// Nothing when the store is sound or absent; an error when it cannot be moved.
Result<std::optional<SetAsideStore>> set_aside_damaged_store(const std::string& path,
                                                             std::time_t now);

}  // namespace tavrel::shell::gtk
