// Why a step of a job did not complete, worded for the user.
#pragma once

#include <string>

#include "platform/support/SupportDefs.h"

struct [[nodiscard]] Failure {
  enum class Kind {
    kFailed,   // something went wrong: the alert says what
    kStopped,  // the user or a quit signal stopped the job: nothing to say
    // The deciphered start looks like what a wrong passphrase gives, and
    // nothing was written: the caller asks again.
    kWrongPassphrase,
  };
  Kind kind = Kind::kFailed;
  std::string what;        // "it cannot be opened for reading"
  status_t status = B_OK;  // the system's reason, or B_OK when there is none to add

  static Failure Of(std::string what, status_t status = B_OK) {
    return {Kind::kFailed, std::move(what), status};
  }
  static Failure Stopped() { return {Kind::kStopped, "it was stopped", B_OK}; }
  static Failure WrongPassphrase() {
    return {Kind::kWrongPassphrase,
            "the passphrase seems to be wrong: it deciphers to what looks like random bytes", B_OK};
  }
  bool IsStop() const { return kind == Kind::kStopped; }
  bool IsWrongPassphrase() const { return kind == Kind::kWrongPassphrase; }
};
