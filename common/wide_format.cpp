#include "common/wide_format.h"

#include <algorithm>
#include <optional>

#include "common/status_name.h"

namespace kova {
namespace {

// No run-time text is wider than its 1023-character buffer, so a larger width is cut to this one rather than
// letting a format from a string package ask for gigabytes of blanks.
constexpr uint32_t kMaxWidth = 1024;

// Collects characters until one slot is left for the terminator; `capacity` 0 is unlimited.
class Output {
 public:
  Output(char16_t* fixed, size_t capacity) : fixed_(fixed), capacity_(capacity) {}
  explicit Output(std::u16string* grown) : grown_(grown) {}

  bool full() const { return fixed_ && written_ + 1 >= capacity_; }

  void Put(char16_t c) {
    if (full()) return;
    if (fixed_) {
      fixed_[written_] = c;
    } else {
      grown_->push_back(c);
    }
    ++written_;
  }

  void Finish() {
    if (fixed_) fixed_[written_] = u'\0';
  }

  size_t written() const { return written_; }

 private:
  char16_t* fixed_ = nullptr;
  std::u16string* grown_ = nullptr;
  size_t capacity_ = 0;
  size_t written_ = 0;
};

class Arguments {
 public:
  explicit Arguments(std::span<const FormatArg> args) : args_(args) {}
  const FormatArg& Next() {
    static constexpr FormatArg kMissing(static_cast<const char16_t*>(nullptr));
    return next_ < args_.size() ? args_[next_++] : kMissing;
  }

 private:
  std::span<const FormatArg> args_;
  size_t next_ = 0;
};

struct Spec {
  bool zero_pad = false;
  uint32_t width = 0;
  bool long_value = false;
};

void PutNumber(Output& out, uint64_t magnitude, bool negative, unsigned base, bool upper, const Spec& spec) {
  char16_t digits[24];
  size_t count = 0;
  do {
    const unsigned digit = static_cast<unsigned>(magnitude % base);
    digits[count++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : (upper ? u'A' : u'a') + digit - 10);
    magnitude /= base;
  } while (magnitude != 0);
  const size_t length = count + (negative ? 1 : 0);
  for (size_t i = length; i < spec.width; ++i) out.Put(spec.zero_pad ? u'0' : u' ');
  if (negative) out.Put(u'-');
  while (count > 0) out.Put(digits[--count]);
}

void PutSigned(Output& out, uint64_t raw, const Spec& spec) {
  const int64_t value = spec.long_value ? static_cast<int64_t>(raw) : static_cast<int32_t>(static_cast<uint32_t>(raw));
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  PutNumber(out, magnitude, value < 0, 10, false, spec);
}

void PutHex(Output& out, uint64_t raw, bool upper, const Spec& spec) {
  PutNumber(out, spec.long_value ? raw : static_cast<uint32_t>(raw), false, 16, upper, spec);
}

void PutAscii(Output& out, std::string_view text) {
  // Bytes widen with their sign, as the firmware's own formatter does.
  for (const char c : text) out.Put(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
}

void PutWide(Output& out, std::u16string_view text) {
  for (const char16_t c : text) {
    if (c == u'\0') break;
    out.Put(c);
  }
}

void PutGuid(Output& out, const FormatArg& arg, bool upper) {
  if (arg.kind() != FormatArg::Kind::kGuid) return;
  const auto& g = arg.guid();
  const Spec two{true, 2, false};
  PutNumber(out, g.data1, false, 16, upper, Spec{true, 8, false});
  out.Put(u'-');
  PutNumber(out, g.data2, false, 16, upper, Spec{true, 4, false});
  out.Put(u'-');
  PutNumber(out, g.data3, false, 16, upper, Spec{true, 4, false});
  out.Put(u'-');
  for (int i = 0; i < 8; ++i) {
    if (i == 2) out.Put(u'-');
    PutNumber(out, g.data4[i], false, 16, upper, two);
  }
}

void PutStatus(Output& out, uint64_t raw) {
  if (const auto name = StatusCodeName(static_cast<Status>(raw))) {
    PutAscii(out, *name);
    return;
  }
  PutAscii(out, "Status Code(");
  PutNumber(out, static_cast<uint32_t>(raw), false, 16, true, Spec{});
  out.Put(u')');
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void Format(Output& out, std::u16string_view format, std::span<const FormatArg> list) {
  Arguments args(list);
  size_t i = 0;
  const auto at_end = [&] { return i >= format.size() || format[i] == u'\0'; };
  while (!at_end() && !out.full()) {
    const char16_t c = format[i++];
    if (c != u'%') {
      out.Put(c);
      continue;
    }
    if (at_end()) break;
    Spec spec;
    if (format[i] == u'0') {
      spec.zero_pad = true;
      ++i;
    }
    if (!at_end() && format[i] == u'*') {
      const auto width = static_cast<int32_t>(static_cast<uint32_t>(args.Next().integer()));
      spec.width = static_cast<uint32_t>(std::clamp<int32_t>(width, 0, kMaxWidth));
      ++i;
    } else {
      while (!at_end() && IsDigit(format[i])) {
        spec.width = std::min<uint32_t>(spec.width * 10 + (format[i] - u'0'), kMaxWidth);
        ++i;
      }
    }
    if (!at_end() && format[i] == u'l') {
      spec.long_value = true;
      ++i;
    }
    if (at_end()) break;
    const char16_t letter = format[i++];
    switch (letter) {
      case u's':
        PutWide(out, args.Next().wide_text());
        break;
      case u'S':
      case u'a':
        PutAscii(out, args.Next().ascii_text());
        break;
      case u'c':
        out.Put(static_cast<char16_t>(args.Next().integer()));
        break;
      case u'g':
      case u'G':
        PutGuid(out, args.Next(), letter == u'G');
        break;
      case u'r':
        PutStatus(out, args.Next().integer());
        break;
      case u'd':
      case u'i':
        PutSigned(out, args.Next().integer(), spec);
        break;
      case u'x':
      case u'X':
        PutHex(out, args.Next().integer(), letter == u'X', spec);
        break;
      default:
        out.Put(letter);
        break;
    }
  }
}

}  // namespace

int FormatWide(std::span<char16_t> buffer, std::u16string_view format, std::span<const FormatArg> args) {
  if (buffer.empty() || format.data() == nullptr) return -1;
  Output out(buffer.data(), buffer.size());
  Format(out, format, args);
  out.Finish();
  return static_cast<int>(out.written());
}

std::u16string FormatWide(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string text;
  Output out(&text);
  Format(out, format, args);
  return text;
}

}  // namespace kova
