#pragma once
// One short request and its reply over libcurl, for a server reached by https: the same
// certificate check and redirect rules as the downloads (platform/url_download.h).  Runs on the
// calling thread for at most the time budget, calling `idle` between slices of its waits.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/url_download.h"

namespace platform {

struct UrlRequest {
    std::string url;
    // Header lines in the order they go out, after Host and before the Content-Length of a POST,
    // which libcurl writes.  One that libcurl would write itself (Accept, Content-Type) replaces
    // libcurl's.  They go with a redirected request too.
    std::vector<std::string> headers;
    bool post = false;
    std::string body; // the POST body, sent as it is
    long maxRedirects = 2;
    int timeoutMs = 5000;       // the whole exchange, redirects included
    std::size_t maxBody = 4096; // body bytes kept; a longer body is not read further
    NetIdle idle;               // every kNetIdleSliceMs at most; false gives the request up
};

struct UrlReply {
    long status = 0;
    std::string head; // the final response's status line and header lines, CR LF each
    std::string body; // as received (not decoded), at most maxBody bytes
    bool cut = false; // the body was longer than maxBody
};

// Sends `request` as HTTP/1.0 and reads the reply.  True when the final response has status 200
// and its body arrived whole (or filled maxBody); otherwise false, and `failure` says why.
bool UrlExchange(const UrlRequest& request, UrlReply& reply, UrlFailure* failure = nullptr);

} // namespace platform
