// A page's call of a native command, as the shell hands it to the application's handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/app_handle.h"
#include "shell/core/result.h"

namespace webshell {

using Json = nlohmann::json;

// A raw byte payload: the page passed an ArrayBuffer or a typed array as the argument body.
struct Bytes {
  std::vector<std::uint8_t> data;
};
using CommandBody = std::variant<Json, Bytes>;

// Answers one call exactly once; later answers are ignored. An answer channel that is
// dropped unanswered rejects the call, so no promise is ever left pending.
class AnswerChannel {
 public:
  using Deliver = std::function<void(Result<Json>)>;
  explicit AnswerChannel(Deliver deliver) : deliver_(std::move(deliver)) {}
  AnswerChannel(AnswerChannel&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}
  AnswerChannel& operator=(AnswerChannel&& other) noexcept {
    if (this != &other) {
      drop();
      deliver_ = std::exchange(other.deliver_, nullptr);
    }
    return *this;
  }
  AnswerChannel(const AnswerChannel&) = delete;
  AnswerChannel& operator=(const AnswerChannel&) = delete;
  ~AnswerChannel() { drop(); }

  void resolve(Json value) { answer(std::move(value)); }
  void reject(std::string text) { answer(Failure{std::move(text)}); }
  void answer(Result<Json> outcome) {
    if (!deliver_) return;
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(outcome));
  }
  bool answered() const { return !deliver_; }

 private:
  void drop() {
    if (deliver_) answer(Failure{"command was dropped without an answer"});
  }

  Deliver deliver_;
};

struct CommandCall {
  std::string name;
  CommandBody body;
  AnswerChannel answer;
  AppHandle app;
};

// Returns true when it handled (and answered) the call; false leaves it to the shell.
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace webshell
