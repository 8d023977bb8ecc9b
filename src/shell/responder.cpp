#include <utility>

#include "shell/command.h"

namespace tavrel::shell {

namespace {
constexpr const char* kDroppedMessage = "command was dropped without an answer";
}

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The call this responder still owed an answer is failed, not forgotten.
    if (sink_) std::exchange(sink_, nullptr)(make_error(kDroppedMessage));
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) std::exchange(sink_, nullptr)(make_error(kDroppedMessage));
}

void Responder::operator()(Reply reply) {
  // Only the first answer reaches the page; the sink is released before it runs.
  if (!sink_) return;
  Sink sink = std::exchange(sink_, nullptr);
  sink(std::move(reply));
}

}  // namespace tavrel::shell
