#pragma once
// libcurl, loaded when the first transfer needs it rather than by the dynamic linker at start-up:
// libcurl brings a TLS stack, Kerberos, LDAP and a dozen more libraries that take memory and
// start-up time in every session, while only a check for an upgrade uses them.  Each function
// stands for the libcurl function of the same name; when libcurl cannot be loaded, the ones that
// make handles give null and the others report failure.  Internal to the platform layer.
#include <curl/curl.h>
#include <type_traits>

namespace platform::curl {

// Whether libcurl could be loaded (loads it on the first call).
bool Available();

CURLcode global_init(long flags);
CURL* easy_init();
void easy_cleanup(CURL* easy);
CURLcode easy_perform(CURL* easy);
// libcurl's easy_setopt reads its one argument by the option's type range (a long, an object
// pointer, a function or a curl_off_t); these hand it over the same way.
CURLcode SetNumberOption(CURL* easy, CURLoption option, curl_off_t value);
CURLcode SetPointerOption(CURL* easy, CURLoption option, void* value);
CURLcode SetFunctionOption(CURL* easy, CURLoption option, void (*value)());

template <typename T> CURLcode easy_setopt(CURL* easy, CURLoption option, T value) {
    if constexpr (std::is_integral_v<T>) {
        return SetNumberOption(easy, option, static_cast<curl_off_t>(value));
    } else if constexpr (std::is_null_pointer_v<T>) {
        return SetPointerOption(easy, option, nullptr);
    } else if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
        return SetFunctionOption(easy, option, reinterpret_cast<void (*)()>(value));
    } else {
        return SetPointerOption(easy, option, const_cast<void*>(static_cast<const void*>(value)));
    }
}

CURLcode GetInfo(CURL* easy, CURLINFO info, void* result);

template <typename T> CURLcode easy_getinfo(CURL* easy, CURLINFO info, T* result) {
    return GetInfo(easy, info, static_cast<void*>(result));
}
const char* easy_strerror(CURLcode code);

CURLM* multi_init();
CURLMcode multi_cleanup(CURLM* multi);
CURLMcode multi_add_handle(CURLM* multi, CURL* easy);
CURLMcode multi_remove_handle(CURLM* multi, CURL* easy);
CURLMcode multi_perform(CURLM* multi, int* running);
CURLMcode multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs, int* numfds);
CURLMsg* multi_info_read(CURLM* multi, int* left);

curl_slist* slist_append(curl_slist* list, const char* text);
void slist_free_all(curl_slist* list);

CURLU* url();
void url_cleanup(CURLU* handle);
CURLUcode url_set(CURLU* handle, CURLUPart part, const char* content, unsigned flags);
CURLUcode url_get(CURLU* handle, CURLUPart part, char** content, unsigned flags);
void free(void* pointer);

} // namespace platform::curl
