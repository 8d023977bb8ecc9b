// The start-up's description thread on Windows: CreateThread's reservation, its name, and the
// system's error text with its code.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/system/system.h"
#include "description/build_description.h"
#include "shell/app_builder.h"
#include "startup/description_thread.h"
#include "startup/fatal.h"

namespace tavrel::startup {
namespace {

TEST(Win32DescriptionThread, Reserves8MiBAndCarriesItsName) {
  std::size_t reservation = 0;
  std::string name;
  const auto description = build_on_description_thread([&] {
    reservation = system::current_thread_stack_reservation();
    name = system::current_thread_name().value_or("");
    return description::build_description({}).value();
  });
  ASSERT_TRUE(description.has_value());
  EXPECT_EQ(description->display_name, "Tavrel");
  EXPECT_EQ(reservation, 8388608u);
  EXPECT_EQ(name, "app-description");
  // The test program declares the default reservation; the description thread does not use it.
  EXPECT_NE(system::current_thread_stack_reservation(), 8388608u);
}

TEST(Win32DescriptionThread, CreationFailureNamesTheSystemErrorByCode) {
  ThreadCalls calls;
  calls.start = [](system::ThreadHandle&, std::size_t, system::ThreadEntry,
                   void*) -> system::ErrorCode { return ERROR_NOT_ENOUGH_MEMORY; };
  try {
    static_cast<void>(build_on_description_thread(
        [] { return description::build_description({}).value(); }, calls));
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& error) {
    // The text between is the system's own and differs between systems.
    const std::string& message = error.message();
    EXPECT_TRUE(message.starts_with("unable to create thread with 8MiB stack: ")) << message;
    EXPECT_TRUE(message.ends_with(" (os error 8)")) << message;
    EXPECT_GT(message.size(),
              std::string("unable to create thread with 8MiB stack:  (os error 8)").size());
  }
}

TEST(Win32BridgeKey, EachBuilderDrawsAFreshKey) {
  const shell::AppBuilder first;
  const shell::AppBuilder second;
  EXPECT_EQ(first.bridge_key().text().size(), 32u);
  EXPECT_NE(first.bridge_key().text(), second.bridge_key().text());
}

}  // namespace
}  // namespace tavrel::startup
