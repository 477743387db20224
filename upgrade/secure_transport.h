#pragma once
// The update server over TLS: the check-upgrade exchange through libcurl with the head of the
// program's own HTTP client, and the message for a server that was refused.
#include <string>

#include "platform/net.h"
#include "platform/url_download.h"

struct MainState;

// The raw bytes kept of an https reply before decoding: enough for any compressed reply that
// decodes into the offer's buffer.
inline constexpr std::size_t kHttpsRawReplyLimit = 64 * 1024;

// HttpRequest's POST of `body` to an https `url`, through libcurl: the head lines of the POST
// template in their order, the body as it is, at most two redirects (never to plain http), the
// server's certificate verified.  Two differences libcurl brings: Host comes first and carries the
// port when that is not 443, and the four bytes that the plain client sends after the body are
// left out (a server may reset a connection that still holds unread bytes, and over TLS that
// loses the reply).  Results as HttpRequest's: -1 when the exchange failed (`failure` says why),
// 0 when it did not end in status 200 with a whole, decodable body, else the bytes stored in
// `reply`, followed by a zero byte when fewer than `replyCapacity`.
// `idle` runs between slices of the waits, as HttpRequest's does; false gives the request up.
int HttpsRequest(const std::string& url, const std::string& body, char* reply, int replyCapacity,
                 int timeoutMs, const platform::NetIdle& idle = {},
                 platform::UrlFailure* failure = nullptr);

// Shows "the server's certificate was refused" or "a secure request was redirected to an address
// that is not secure" for such a `failure` of a request to `url`; nothing for any other failure.
void ShowTransportRefusal(const MainState& state, const std::string& url,
                          const platform::UrlFailure& failure);
