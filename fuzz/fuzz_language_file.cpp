// Language files come from users and downloads: the reader must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Language.h"
#include "core/LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LanguageTables tables;
  ParseLanguageText(std::string(reinterpret_cast<const char*>(data), size), tables);
  for (const auto& [key, text] : tables.strings) {
    const char* builtin = BuiltinString(int(key & 0x7FFFFFFF));
    SameFormatArguments(text, builtin ? builtin : "");
    FormatLanguageEntry(LangEntryKind::String, key, text);
  }
  return 0;
}
