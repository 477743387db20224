#pragma once
// What every libcurl transfer to the update server shares: the protocols it may use and follow,
// the certificate check (against the system's CA store, or $QUILLON_CA_FILE alone), no step down
// from https to http on a redirect, and the failures the user must hear about.  Internal to the
// platform layer.
#include <curl/curl.h>
#include <string>

#include "platform/url_download.h"

namespace platform {

// Sets URL, protocols, redirects (at most `maxRedirects`), TLS verification and the error buffer
// (CURL_ERROR_SIZE bytes, owned by the caller).  False when the URL is refused.
bool ConfigureTransport(CURL* easy, const std::string& url, long maxRedirects, char* errorBuffer);

// Whether `url` goes over TLS.
bool IsSecureUrl(const std::string& url);

// The host of a URL ("" when it does not parse).
std::string HostOfUrl(const std::string& url);

// The value of a "Location:" header line (any case), or "" for another line.
std::string LocationOf(std::string_view headerLine);

// For a redirect to `location` (a relative one keeps the scheme) of a transfer that began on
// https (`secure`): true when it leads anywhere but https.  The transfer must then be aborted;
// libcurl, told to follow https only, would refuse it too, but without saying why.
bool IsInsecureRedirect(const std::string& location, bool secure);

// The failure of a finished transfer with `result` (not CURLE_OK) in user-relevant terms.
UrlFailure TransportFailure(CURLcode result, const char* errorBuffer);

} // namespace platform
