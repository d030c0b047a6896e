#include "system/messages.h"

#include <atomic>
#include <cstdint>

#include "system/process.h"

namespace fnclean {
namespace {

std::atomic<Process*> speaker{nullptr};

// The catalog's form of a text: CR LF as LF.
std::string CatalogKey(StringView text) {
  std::string key = U8(text);
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\r' && i + 1 < key.size() && key[i + 1] == '\n') continue;
    out += key[i];
  }
  return out;
}

// The program's form of a catalog text: LF as CR LF.
String ProgramText(std::string_view text) {
  String out;
  for (char16_t c : U16(text)) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

}  // namespace

String Tr(StringView german) {
  Process* process = speaker.load(std::memory_order_acquire);
  if (process == nullptr) return String(german);
  return process->Translate(german);
}

SpeakTheUsersLanguage::SpeakTheUsersLanguage(Process& process)
    : before_(speaker.exchange(&process, std::memory_order_acq_rel)) {}

SpeakTheUsersLanguage::~SpeakTheUsersLanguage() {
  speaker.store(before_, std::memory_order_release);
}

std::optional<MessageCatalog> MessageCatalog::FromMo(std::string_view bytes) {
  if (bytes.size() < 28) return std::nullopt;
  const auto byte = [&bytes](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  const uint32_t magic = static_cast<uint32_t>(byte(0)) | static_cast<uint32_t>(byte(1)) << 8 |
                         static_cast<uint32_t>(byte(2)) << 16 |
                         static_cast<uint32_t>(byte(3)) << 24;
  bool little;
  if (magic == 0x950412DEu)
    little = true;
  else if (magic == 0xDE120495u)
    little = false;
  else
    return std::nullopt;
  const auto word = [&](size_t at) -> uint32_t {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
      const uint32_t b = byte(at + (little ? 3 - i : i));
      value = value << 8 | b;
    }
    return value;
  };
  const uint64_t count = word(8), originals = word(12), translations = word(16);
  if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size())
    return std::nullopt;
  // A text of the catalog: its length and place, NUL-terminated inside the file.
  const auto text = [&](uint64_t entry, std::string_view* out) {
    const uint64_t length = word(static_cast<size_t>(entry)),
                   at = word(static_cast<size_t>(entry + 4));
    if (at + length >= bytes.size()) return false;
    *out = bytes.substr(static_cast<size_t>(at), static_cast<size_t>(length));
    return true;
  };
  MessageCatalog catalog;
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view original, translation;
    if (!text(originals + i * 8, &original) || !text(translations + i * 8, &translation))
      return std::nullopt;
    // The header (an empty original), a context (EOT) and plural forms (NUL)
    // are not texts of this program.
    if (original.empty() || translation.empty()) continue;
    if (original.find('\x04') != std::string_view::npos ||
        original.find('\0') != std::string_view::npos)
      continue;
    catalog.texts_.emplace(std::string(original), ProgramText(translation));
  }
  return catalog;
}

std::optional<String> MessageCatalog::Find(StringView german) const {
  const auto at = texts_.find(CatalogKey(german));
  if (at == texts_.end()) return std::nullopt;
  return at->second;
}

}  // namespace fnclean
