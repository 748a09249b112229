// libcurl, opened at run time. The program is not linked to it: curl's
// headers give us types and constants, dlopen gives us the functions.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "platform/core/error.h"

namespace tv::http::internal {

struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  void (*easy_reset)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int* running);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd extra[], unsigned extra_nfds, int timeout_ms, int* numfds);
  CURLMsg* (*multi_info_read)(CURLM*, int* msgs_left);
  CURLMcode (*multi_cleanup)(CURLM*);
  const char* (*multi_strerror)(CURLMcode);
};

// Opens soname and resolves every function above; does not initialise curl.
// Errors are LibraryError ("load libcurl: libcurl.so.4: cannot open ...").
Result<std::unique_ptr<CurlApi>> LoadCurl(const char* soname);

// The process-wide "libcurl.so.4", loaded and initialised on the first call
// (thread-safe, once). A failure is remembered and returned on every call.
Result<const CurlApi*> Curl();

}  // namespace tv::http::internal
