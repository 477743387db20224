/*
 * Provides shared setup and checks for libcurl transfers. ConfigureTransport puts the URL, allowed
 * protocols, redirect limits, TLS verification and error buffer on an easy handle, and initialises
 * libcurl globally on first use. Header callbacks use LocationOf and IsInsecureRedirect to catch a
 * step down from https. TransportFailure turns a finished transfer's code and error buffer into a
 * UrlFailure. Scheme and header-name tests ignore ASCII case and compare against lowercase
 * prefixes.
 */
#include "platform/curl_transport.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// std::call_once runs curl_global_init a single time for the process, even when several threads
// configure their first transfer together.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != prefix[i])
            return false;
    return true;
}

} // namespace

bool IsSecureUrl(const std::string& url) {
    return StartsWithNoCase(url, "https://");
}

// `part` stays null unless both the parse and the host lookup succeed, and both releases run on
// every path.
std::string HostOfUrl(const std::string& url) {
    std::string host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
    }
    curl_free(part);
    curl_url_cleanup(parsed);
    return host;
}

bool ConfigureTransport(CURL* easy, const std::string& url, long maxRedirects, char* errorBuffer) {
    InitCurlOnce();
    const bool secure = IsSecureUrl(url);
    // Only the URL and protocol settings decide the result; the codes of the remaining options are
    // not checked.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // Once on TLS, a redirect never leaves it (the header callbacks name the attempt first).
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                                secure ? "https" : "http,https") == CURLE_OK;
    // A maxRedirects of 0 or less turns following off entirely.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The test seam: a CA of the tests' own replaces the system's store.
    const char* caFile = std::getenv("QUILLON_CA_FILE");
    if (caFile && *caFile) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
        // Clearing CAPATH stops a system certificate directory from also being trusted, so only
        // the given file counts.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    // A proxy never stands between the program and a server on this computer.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // The buffer is emptied first so that TransportFailure can tell whether libcurl wrote a
    // message during this transfer.
    errorBuffer[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    return ok;
}

std::string LocationOf(std::string_view line) {
    constexpr std::string_view kName = "location:";
    if (!StartsWithNoCase(line, kName))
        return {};
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' ||
                             line.back() == '\t'))
        line.remove_suffix(1);
    return std::string(line);
}

bool IsInsecureRedirect(const std::string& location, bool secure) {
    if (!secure)
        return false;
    // A scheme is letters, digits, '+', '-', '.' before the first ':', starting with a letter;
    // anything else is relative to the current https URL.
    const std::size_t colon = location.find(':');
    const std::size_t slash = location.find('/');
    if (colon == std::string::npos || (slash != std::string::npos && slash < colon) || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(location[0])))
        return false;
    return !IsSecureUrl(location);
}

UrlFailure TransportFailure(CURLcode result, const char* errorBuffer) {
    UrlFailure failure;
    // libcurl's detailed message is preferred when it wrote one; otherwise the generic text for
    // the code is used.
    failure.reason = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(result);
    // Certificate problems and the size limit get their own kinds; every other code becomes Other.
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        failure.kind = UrlFailureKind::Certificate;
        break;
    case CURLE_FILESIZE_EXCEEDED:
        failure.kind = UrlFailureKind::TooLarge;
        break;
    default:
        failure.kind = UrlFailureKind::Other;
        break;
    }
    return failure;
}

} // namespace platform
