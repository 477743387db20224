/*
 * Loads libcurl with dlopen on first use and forwards each platform::curl call through a table of
 * function pointers found in it. Lib() builds that table once, in a function-local static, so the
 * first call to any wrapper pays for the load and every later call reuses the result; a failed
 * load is never retried. Each wrapper checks Available() first. When the table is unusable, the
 * wrapper returns null or a fixed failure code rather than calling through a null pointer. The
 * setopt wrappers pass each value in the type libcurl expects for that option's range.
 */
#include "platform/curl_library.h"

// curl/curl.h turns these calls into type-checking macros under GCC; here they go through
// pointers to the loaded functions, whose arguments the callers above have already sorted.
#undef curl_easy_setopt
#undef curl_easy_getinfo

#include <dlfcn.h>

namespace platform::curl {

namespace {

// Holds one pointer per libcurl entry point, each typed from the real declaration so that a call
// through it is checked against libcurl's signature; loaded is true only when every pointer was
// found.
struct Library {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_free) free = nullptr;
    bool loaded = false;
};

// Stores the address of symbol `name` in `function` and reports whether it was found, so the
// lookups can be chained with &&.
template <typename F> bool Bind(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

// Returns a table with loaded false when libcurl is absent or lacks any one symbol; the && chain
// stops at the first missing name and leaves the pointers after it null, which is why callers test
// loaded rather than single pointers.
Library LoadLibrary() {
    Library lib;
    // The run-time name of the library this program is built against.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    // With no library, the default table (loaded false) makes every wrapper take its failure
    // branch.
    if (handle == nullptr)
        return lib;
    lib.loaded = Bind(handle, "curl_global_init", lib.global_init) &&
                 Bind(handle, "curl_easy_init", lib.easy_init) &&
                 Bind(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
                 Bind(handle, "curl_easy_perform", lib.easy_perform) &&
                 Bind(handle, "curl_easy_setopt", lib.easy_setopt) &&
                 Bind(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
                 Bind(handle, "curl_easy_strerror", lib.easy_strerror) &&
                 Bind(handle, "curl_multi_init", lib.multi_init) &&
                 Bind(handle, "curl_multi_cleanup", lib.multi_cleanup) &&
                 Bind(handle, "curl_multi_add_handle", lib.multi_add_handle) &&
                 Bind(handle, "curl_multi_remove_handle", lib.multi_remove_handle) &&
                 Bind(handle, "curl_multi_perform", lib.multi_perform) &&
                 Bind(handle, "curl_multi_poll", lib.multi_poll) &&
                 Bind(handle, "curl_multi_info_read", lib.multi_info_read) &&
                 Bind(handle, "curl_slist_append", lib.slist_append) &&
                 Bind(handle, "curl_slist_free_all", lib.slist_free_all) &&
                 Bind(handle, "curl_url", lib.url) &&
                 Bind(handle, "curl_url_cleanup", lib.url_cleanup) &&
                 Bind(handle, "curl_url_set", lib.url_set) &&
                 Bind(handle, "curl_url_get", lib.url_get) && Bind(handle, "curl_free", lib.free);
    // The library stays loaded for the rest of the process, as it would when linked.
    return lib;
}

// C++ guarantees that concurrent first callers wait for a single LoadLibrary, so the table is
// built once for the process.
const Library& Lib() {
    static const Library lib = LoadLibrary();
    return lib;
}

} // namespace

bool Available() {
    return Lib().loaded;
}

CURLcode global_init(long flags) {
    // CURLE_FAILED_INIT is the easy-interface code these wrappers give when libcurl cannot be
    // loaded.
    return Available() ? Lib().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* easy_init() {
    return Available() ? Lib().easy_init() : nullptr;
}

// A null handle is skipped, so cleanup may be called on a handle that easy_init never produced.
void easy_cleanup(CURL* easy) {
    if (Available() && easy)
        Lib().easy_cleanup(easy);
}

CURLcode easy_perform(CURL* easy) {
    return Available() ? Lib().easy_perform(easy) : CURLE_FAILED_INIT;
}

// libcurl reads curl_easy_setopt's variadic argument by option range: options numbered from
// CURLOPTTYPE_OFF_T up to CURLOPTTYPE_BLOB take a curl_off_t, and the other numeric ones take a
// long. Passing the other width would put libcurl's read out of step wherever long is narrower
// than curl_off_t. For example, CURLOPT_MAXREDIRS, a long-range option, receives
// static_cast<long>(value), while CURLOPT_MAXFILESIZE_LARGE receives the full curl_off_t.
CURLcode SetNumberOption(CURL* easy, CURLoption option, curl_off_t value) {
    if (!Available())
        return CURLE_FAILED_INIT;
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        return Lib().easy_setopt(easy, option, value);
    return Lib().easy_setopt(easy, option, static_cast<long>(value));
}

CURLcode SetPointerOption(CURL* easy, CURLoption option, void* value) {
    return Available() ? Lib().easy_setopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode SetFunctionOption(CURL* easy, CURLoption option, void (*value)()) {
    return Available() ? Lib().easy_setopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode GetInfo(CURL* easy, CURLINFO info, void* result) {
    return Available() ? Lib().easy_getinfo(easy, info, result) : CURLE_FAILED_INIT;
}

const char* easy_strerror(CURLcode code) {
    // A fixed message still tells the user why a transfer could not start when there is no library
    // to ask.
    return Available() ? Lib().easy_strerror(code) : "libcurl cannot be loaded";
}

CURLM* multi_init() {
    return Available() ? Lib().multi_init() : nullptr;
}

CURLMcode multi_cleanup(CURLM* multi) {
    // When libcurl is absent, the multi-interface wrappers report CURLM_BAD_HANDLE as their
    // failure.
    return Available() ? Lib().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode multi_add_handle(CURLM* multi, CURL* easy) {
    return Available() ? Lib().multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode multi_remove_handle(CURLM* multi, CURL* easy) {
    return Available() ? Lib().multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode multi_perform(CURLM* multi, int* running) {
    return Available() ? Lib().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs, int* numfds) {
    return Available() ? Lib().multi_poll(multi, extra, count, timeoutMs, numfds)
                       : CURLM_BAD_HANDLE;
}

CURLMsg* multi_info_read(CURLM* multi, int* left) {
    return Available() ? Lib().multi_info_read(multi, left) : nullptr;
}

curl_slist* slist_append(curl_slist* list, const char* text) {
    return Available() ? Lib().slist_append(list, text) : nullptr;
}

// Available() cannot change after the first load, so when it is false every allocator here has
// returned null and there is nothing to release.
void slist_free_all(curl_slist* list) {
    if (Available())
        Lib().slist_free_all(list);
}

CURLU* url() {
    return Available() ? Lib().url() : nullptr;
}

void url_cleanup(CURLU* handle) {
    if (Available())
        Lib().url_cleanup(handle);
}

// When libcurl is absent, the URL-interface wrappers report CURLUE_BAD_HANDLE.
CURLUcode url_set(CURLU* handle, CURLUPart part, const char* content, unsigned flags) {
    return Available() ? Lib().url_set(handle, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode url_get(CURLU* handle, CURLUPart part, char** content, unsigned flags) {
    return Available() ? Lib().url_get(handle, part, content, flags) : CURLUE_BAD_HANDLE;
}

void free(void* pointer) {
    if (Available())
        Lib().free(pointer);
}

} // namespace platform::curl
