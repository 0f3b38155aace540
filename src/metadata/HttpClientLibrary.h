// libcurl, reached through HttpClient.so, which is loaded by the first web request (see
// core/ProgramModule.h for why the executables do not link it).
#pragma once
#include <string>

#include "HttpClient.h"

// The libcurl functions, or nullptr when the module cannot be loaded.
const PlymHttpClient* HttpClient();
// Why HttpClient() is nullptr ("HTTP client not available: <reason>"); "" when it is not.
const std::string& HttpClientError();
