#pragma once
// A small backend for running the real shell core in tests: a loop of queued tasks on the
// calling thread, windows that record what the core gave them and pass page calls to the
// dispatcher as a transport would, and services and a desktop that record their calls.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/platform/backend.h"
#include "shell/request_dispatch.h"
#include "stand_in_window.h"

namespace tavrel::shell::testing {

// Shows nothing and ignores changes; tests that watch the changes override them.
class FakeMenus : public MenuToolkit {
 public:
  Result<void> set_menu_bar(platform::Window&, const std::shared_ptr<MenuNode>&,
                            Activate) override {
    return {};
  }
  Result<void> popup(platform::Window&, const std::shared_ptr<MenuNode>&,
                     std::optional<platform::Position>, Activate) override {
    return {};
  }
  void item_changed(const MenuNode&) override {}
  void items_inserted(const MenuNode&, std::size_t, std::size_t) override {}
  void item_removed(const MenuNode&, std::size_t) override {}
};

class FakeImages final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t>) const override {
    return make_error("the fake decoder reads no images");
  }
  Result<RgbaImage> load(const std::string& path) const override {
    return make_error("the fake decoder reads no file: " + path);
  }
};

inline platform::Services fake_services(path::SystemFolders folders = {}) {
  return platform::Services(std::make_shared<FakeMenus>(), std::make_shared<const FakeImages>(),
                            std::move(folders));
}

class FakeDesktop final : public platform::Desktop {
 public:
  explicit FakeDesktop(std::function<void(std::string)> record) : record_(std::move(record)) {}
  Result<void> launch(const std::string& program, const std::string& argument) override {
    record_("launch " + program + " " + argument);
    return {};
  }
  Result<void> open_default(const std::string& uri_or_path) override {
    record_("open_default " + uri_or_path);
    return {};
  }
  Result<void> open_folder(const std::string& directory) override {
    record_("open_folder " + directory);
    return {};
  }
  Result<void> show_items(const std::string& folder, const std::vector<std::string>&) override {
    record_("show_items " + folder);
    return {};
  }

 private:
  std::function<void(std::string)> record_;
};

class FakeScreen final : public platform::Screen {
 public:
  std::vector<platform::Monitor> monitors() const override { return {}; }
  std::optional<platform::Monitor> primary_monitor() const override { return std::nullopt; }
  std::optional<platform::Monitor> monitor_from_point(platform::Position) const override {
    return std::nullopt;
  }
  std::optional<platform::Position> cursor_position() const override { return std::nullopt; }
};

// A stand-in window whose transport hands page calls to the core's dispatcher.
class FakeWindow final : public StandInWindow {
 public:
  explicit FakeWindow(platform::WindowSetup setup)
      : StandInWindow(std::string(setup.spec.label)),
        page_scripts_(std::move(setup.page_scripts)),
        dispatcher_(setup.dispatcher) {
    set_title(std::string(setup.spec.title));
    on_destroy = [this, destroyed = std::move(setup.on_destroyed)] {
      if (destroyed_) return;
      destroyed_ = true;
      destroyed(this);
    };
  }

  // The transport: a request from the document at `page_url`, with the key the relay holds.
  // `answer` receives the reply text, on the loop.
  void page_call(const std::string& page_url, const std::string& request,
                 std::function<void(std::string)> answer) {
    dispatcher_.handle(dispatcher_.bridge().key().text(), request,
                       Sender{page_url, label(), label()}, std::move(answer));
  }
  const std::vector<InjectedScript>& page_scripts() const { return page_scripts_; }

 private:
  std::vector<InjectedScript> page_scripts_;
  RequestDispatcher& dispatcher_;
  bool destroyed_ = false;
};

class FakeBackend final : public platform::Backend {
 public:
  explicit FakeBackend(bool engine_present) : engine_present_(engine_present) {}

  // Runs on the loop after each window is made and registered.
  std::function<void(FakeWindow&)> after_window_created;
  // Runs on the loop while the missing-engine dialog is shown.
  std::function<void()> while_dialog_shows;
  // Hands the core a null menu toolkit.
  bool null_menus = false;
  // hand_over_to_running_instance finds another start running.
  bool another_instance_runs = false;

  // What the core asked, in order.
  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::optional<int> exit_status() const { return exit_status_; }
  // The system asks the program to end: on the loop, or at once from inside a running task (as
  // a signal arrives while a dialog blocks the loop).
  void request_quit() {
    post([this] { on_quit_(); });
  }
  void request_quit_now() { on_quit_(); }

  Result<void> open_display(const description::AppDescription&) override {
    record("open_display");
    return {};
  }
  bool engine_available() override {
    record("engine_available");
    return engine_present_;
  }
  Result<bool> hand_over_to_running_instance(const description::AppDescription&,
                                             FirstWindow first_window) override {
    record("single_instance");
    if (another_instance_runs) return true;
    first_window_ = std::move(first_window);
    return false;
  }
  void prepare_first_window(const description::AppDescription&) override {
    record("prepare_first_window");
  }
  // What a later start would bring forward (see Backend::FirstWindow).
  std::optional<platform::NativeWindow*> window_to_raise() const { return first_window_(); }
  void run_loop() override {
    // A core that stops handing the loop work fails the test instead of hanging it.
    constexpr auto kIdleLimit = std::chrono::seconds(10);
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (!cv_.wait_for(lock, kIdleLimit, [this] { return quit_ || !tasks_.empty(); })) {
        log_.push_back("loop idle too long");
        break;
      }
      if (quit_) break;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
    quit_ = false;
  }
  void quit_loop() override {
    std::lock_guard lock(mutex_);
    quit_ = true;
    cv_.notify_all();
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    cv_.notify_all();
  }
  void watch_quit_requests(std::function<void()> on_quit) override {
    on_quit_ = std::move(on_quit);
  }
  void show_missing_engine_dialog() override {
    record("dialog shown");
    if (while_dialog_shows) while_dialog_shows();
    record("dialog dismissed");
  }
  void dismiss_missing_engine_dialog() override { record("dialog dismiss request"); }
  std::unique_ptr<platform::Desktop> make_desktop() override {
    return std::make_unique<FakeDesktop>([this](std::string call) { record(std::move(call)); });
  }
  platform::Screen& screen() override { return screen_; }
  platform::Services make_services(ShellContext&) override {
    record("make_services");
    if (null_menus) {
      return platform::Services(nullptr, std::make_shared<const FakeImages>(), {});
    }
    return fake_services();
  }
  Result<std::unique_ptr<platform::NativeWindow>> create_window(
      platform::WindowSetup setup) override {
    record("create_window " + std::string(setup.spec.label));
    auto window = std::make_unique<FakeWindow>(std::move(setup));
    if (after_window_created) {
      post([this, made = window.get()] { after_window_created(*made); });
    }
    return std::unique_ptr<platform::NativeWindow>(std::move(window));
  }
  void end_application(std::function<void()> exit_now) override {
    record("end_application");
    post(std::move(exit_now));
  }
  void exit_process(int status) override {
    record("exit_process " + std::to_string(status));
    exit_status_ = status;
  }

 private:
  void record(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
  }

  bool engine_present_;
  FirstWindow first_window_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::vector<std::string> log_;
  std::optional<int> exit_status_;
  std::function<void()> on_quit_;
  FakeScreen screen_;
};

}  // namespace tavrel::shell::testing
