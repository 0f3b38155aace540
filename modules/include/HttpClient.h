// HttpClient.so: libcurl for the program's web services (MusicBrainz, AccurateRip, the CUETools
// database, cover art, CDDB over HTTP), so the executables do not link libcurl and its TLS,
// Kerberos and LDAP libraries, whose loading and set-up cost every start. The module hands out one
// table of the libcurl functions the program calls; both sides use libcurl's headers, and the
// table's version field lets the host check they are the same.
#pragma once
// Calls go through the table, where libcurl's type-checking macros cannot follow.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cstdint>

#define PLYM_CURL_FUNCTIONS(X)                                                                       \
  X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_perform) X(curl_easy_setopt) \
  X(curl_easy_strerror) X(curl_global_init) X(curl_slist_append) X(curl_slist_free_all) X(curl_version)

struct PlymHttpClient {
  uint32_t size;            // sizeof(PlymHttpClient) as the module was built
  uint32_t headerVersion;   // LIBCURL_VERSION_NUM of the headers the module was built with
#define PLYM_CURL_MEMBER(name) decltype(&::name) name;
  PLYM_CURL_FUNCTIONS(PLYM_CURL_MEMBER)
#undef PLYM_CURL_MEMBER
};

// The module's one export.
inline constexpr const char* kHttpClientEntry = "PlymGetHttpClient";
using PlymHttpClientFunc = const PlymHttpClient* (*)();
