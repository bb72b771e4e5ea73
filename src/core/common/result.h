// Outcome of an operation that can fail: a value, or an error with the
// message to show. The core never throws across a module boundary; callers
// look at the outcome and report it.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "common/error_codes.h"

namespace qz {

struct Error {
    // What failed, from the one list, and the message for the user in UTF-8
    // (the program's own texts are converted to GBK only where they are
    // written to a file).
    ErrorCode code = ErrorCode::Refused;
    std::string message;
    // True when the core already told the user (through the Prompter), so
    // that a front end does not say it twice.
    bool shown = false;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;

inline Error makeError(ErrorCode code, std::string message = {}) {
    return Error{code, std::move(message), false};
}

// An error whose message the core has shown already.
inline Error shownError(ErrorCode code, std::string message) {
    return Error{code, std::move(message), true};
}

}  // namespace qz
