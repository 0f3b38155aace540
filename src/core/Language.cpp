#include "core/Language.h"

#include <cstdarg>
#include <cstdio>

std::string GetString(int id) {
  const char* s = BuiltinString(id);
  return s ? s : "";
}

std::string FormatString(int id, ...) {
  std::string fmt = GetString(id);
  va_list ap;
  va_start(ap, id);
  char buf[4096];
  vsnprintf(buf, sizeof buf, fmt.c_str(), ap);
  va_end(ap);
  return buf;
}
