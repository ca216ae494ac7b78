// A growable character string with the accessors the kits hand out.
#pragma once

#include <string>
#include <string_view>

#include "platform/support/SupportDefs.h"

class BString {
 public:
  BString() = default;
  BString(const char* text) : fText(text ? text : "") {}  // NOLINT: implicit like a C string
  BString(std::string_view text) : fText(text) {}         // NOLINT

  BString& operator=(const char* text) {
    fText = text ? text : "";
    return *this;
  }
  BString& operator+=(std::string_view more) {
    fText += more;
    return *this;
  }

  const char* String() const { return fText.c_str(); }
  int32 Length() const { return static_cast<int32>(fText.size()); }
  bool IsEmpty() const { return fText.empty(); }
  const std::string& Std() const { return fText; }

  friend bool operator==(const BString& a, const BString& b) { return a.fText == b.fText; }
  friend bool operator==(const BString& a, const char* b) { return a.fText == (b ? b : ""); }

 private:
  std::string fText;
};
