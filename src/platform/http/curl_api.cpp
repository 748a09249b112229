/*
 * Opens libcurl at run time and fills a table of function pointers that the transport calls
 * through. Curl() runs LoadCurl and then curl's global initialisation once per process, and keeps
 * either the table or the error for later callers. LoadCurl alone leaves the library
 * uninitialised.
 */
#include "platform/http/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/http/http.h"

namespace tv::http::internal {
namespace {

// dlerror returns null when no error is pending, and reading it clears it; the fallback covers the
// null case.
std::string DlError(const char* fallback) {
  const char* e = dlerror();
  return e ? e : fallback;
}

template <class Fn>
bool Resolve(void* lib, const char* name, Fn& fn, std::string& err) {
  // Clears an older error, so that a message read after dlsym belongs to this lookup.
  dlerror();
  void* sym = dlsym(lib, name);
  if (!sym) {
    err = DlError((std::string("undefined symbol: ") + name).c_str());
    return false;
  }
  // Fn is deduced from the CurlApi field, so the field's declaration has to match libcurl's
  // signature.
  fn = reinterpret_cast<Fn>(sym);
  return true;
}

}  // namespace

Result<std::unique_ptr<CurlApi>> LoadCurl(const char* soname) {
  // Never closed: curl keeps global state (OpenSSL, threads) until exit.
  void* lib = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return MakeError<LibraryError>(DlError(soname));
  auto api = std::make_unique<CurlApi>();
  std::string err;
  // The chain stops at the first missing symbol, and err names that one.
  bool ok = Resolve(lib, "curl_global_init", api->global_init, err) &&
            Resolve(lib, "curl_easy_init", api->easy_init, err) &&
            Resolve(lib, "curl_easy_setopt", api->easy_setopt, err) &&
            Resolve(lib, "curl_easy_getinfo", api->easy_getinfo, err) &&
            Resolve(lib, "curl_easy_cleanup", api->easy_cleanup, err) &&
            Resolve(lib, "curl_easy_reset", api->easy_reset, err) &&
            Resolve(lib, "curl_easy_strerror", api->easy_strerror, err) &&
            Resolve(lib, "curl_slist_append", api->slist_append, err) &&
            Resolve(lib, "curl_slist_free_all", api->slist_free_all, err) &&
            Resolve(lib, "curl_multi_init", api->multi_init, err) &&
            Resolve(lib, "curl_multi_add_handle", api->multi_add_handle, err) &&
            Resolve(lib, "curl_multi_remove_handle", api->multi_remove_handle, err) &&
            Resolve(lib, "curl_multi_perform", api->multi_perform, err) &&
            Resolve(lib, "curl_multi_poll", api->multi_poll, err) &&
            Resolve(lib, "curl_multi_info_read", api->multi_info_read, err) &&
            Resolve(lib, "curl_multi_cleanup", api->multi_cleanup, err) &&
            Resolve(lib, "curl_multi_strerror", api->multi_strerror, err);
  if (!ok) {
    // No curl function has been called yet, so there is no global state to lose. The table is
    // discarded on return.
    dlclose(lib);
    return MakeError<LibraryError>(err);
  }
  return api;
}

Result<const CurlApi*> Curl() {
  static std::once_flag once;
  static const CurlApi* api = nullptr;
  // A plain pointer that is never freed, so the error remains usable while the process exits.
  static Error* failure = nullptr;
  std::call_once(once, [] {
    auto loaded = LoadCurl("libcurl.so.4");
    if (!loaded) {
      failure = new Error(loaded.error());
      return;
    }
    // Runs inside call_once, so no caller can get the table before initialisation has finished.
    CURLcode rc = (*loaded)->global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
      failure = new Error(MakeError<LibraryError>(std::string("curl_global_init: ") +
                                                  (*loaded)->easy_strerror(rc)));
      return;
    }
    api = loaded->release();  // lives as long as the process
  });
  // call_once makes both pointers visible to every caller that returns from it, so no lock is
  // needed here.
  if (failure) return *failure;
  return api;
}

}  // namespace tv::http::internal
