// HttpClient.so: the table of libcurl functions described in HttpClient.h.
#include "HttpClient.h"

extern "C" __attribute__((visibility("default"))) const PlymHttpClient* PlymGetHttpClient() {
#define PLYM_CURL_ADDRESS(name) &::name,
  static const PlymHttpClient table{sizeof(PlymHttpClient), LIBCURL_VERSION_NUM,
                                    PLYM_CURL_FUNCTIONS(PLYM_CURL_ADDRESS)};
#undef PLYM_CURL_ADDRESS
  return &table;
}
