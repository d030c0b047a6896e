#include "platform/posix/code_page_posix.h"

#include <errno.h>
#include <iconv.h>

#include <mutex>
#include <string>

namespace fnclean {
namespace {

class IconvCodePage : public CodePage {
 public:
  explicit IconvCodePage(iconv_t cd) : cd_(cd) {}
  ~IconvCodePage() override { iconv_close(cd_); }
  IconvCodePage(const IconvCodePage&) = delete;
  IconvCodePage& operator=(const IconvCodePage&) = delete;

  size_t Decode(std::string_view bytes, String* out) const override {
    // One conversion state: the workers of a run take turns.
    const std::lock_guard<std::mutex> hold(mutex_);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    while (in_left > 0) {
      char buffer[256];
      char* to = buffer;
      size_t to_left = sizeof buffer;
      const size_t done = iconv(cd_, &in, &in_left, &to, &to_left);
      const int error = done == static_cast<size_t>(-1) ? errno : 0;
      Append(buffer, static_cast<size_t>(to - buffer), out);
      if (error == EILSEQ) {
        // A byte the code page cannot map goes, and the reading starts
        // afresh behind it.
        ++in;
        --in_left;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      } else if (error != 0 && error != E2BIG) {
        break;  // EINVAL: a sequence that the bytes leave incomplete
      }
    }
    // A stateful code page may owe the text of its last shift.
    char buffer[64];
    char* to = buffer;
    size_t to_left = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &to, &to_left);
    Append(buffer, static_cast<size_t>(to - buffer), out);
    return bytes.size() - in_left;
  }

 private:
  // The UTF-16 LE units of `size` bytes.
  static void Append(const char* bytes, size_t size, String* out) {
    for (size_t i = 0; i + 1 < size; i += 2)
      out->push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8));
  }

  iconv_t cd_;
  mutable std::mutex mutex_;
};

}  // namespace

std::unique_ptr<CodePage> OpenIconvCodePage(StringView name) {
  std::string ascii;
  for (const char16_t c : name) {
    // iconv's names are ASCII; "//" would add its own suffixes (TRANSLIT).
    if (c <= u' ' || c > u'~' || c == u'/') return nullptr;
    ascii.push_back(static_cast<char>(c));
  }
  if (ascii.empty()) return nullptr;
  const iconv_t cd = iconv_open("UTF-16LE", ascii.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvCodePage>(cd);
}

}  // namespace fnclean
