/*
 * Performs one HTTP exchange in memory and classifies its outcome. Two callbacks share an Exchange
 * record: one collects every header line of the last response into reply.head, the other at most
 * maxBody bytes of body into reply.body. Perform runs the request either blocking or, when an idle
 * function is given, through a temporary multi handle that calls it between waits of
 * kNetIdleSliceMs. A body cut at maxBody still counts as success. Cancellation, an https redirect
 * to a location that is not https, transport errors and any status other than 200 fail.
 */
#include "platform/url_request.h"

#include "platform/curl_transport.h"

#include <memory>

namespace platform {

namespace {

struct Exchange {
    CURL* easy = nullptr;
    bool secure = false;
    std::size_t maxBody = 0;
    UrlReply* reply = nullptr;
    std::string location; // of the response under way
    std::string insecureRedirect;
};

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
    auto* x = static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // A new status line starts the head of the next response (after a redirect).
    if (line.starts_with("HTTP/")) {
        x->reply->head.clear();
        x->location.clear();
    }
    // The blank line that ends the head is appended too.
    x->reply->head.append(line);
    if (std::string location = LocationOf(line); !location.empty())
        x->location = std::move(location);
    if (line != "\r\n" && line != "\n")
        return bytes;
    long status = 0;
    curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
    // Only at the end of a 3xx head is the Location final; returning 0 makes libcurl stop with an
    // error before following it.
    if (status >= 300 && status < 400 && IsInsecureRedirect(x->location, x->secure)) {
        x->insecureRedirect = x->location;
        return 0; // aborts the exchange before it follows
    }
    return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* x = static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    std::string& body = x->reply->body;
    // body never exceeds maxBody, so this cannot wrap: with maxBody 10, 8 bytes held and a 5-byte
    // chunk, 2 bytes are taken and the reply is marked cut.
    const std::size_t take = std::min(bytes, x->maxBody - body.size());
    body.append(data, take);
    if (take < bytes) {
        x->reply->cut = true;
        return 0; // enough: the rest is not read
    }
    return bytes;
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs the transfer, letting `idle` run between slices of the waits; CURLE_ABORTED_BY_CALLBACK
// when it gives up.
CURLcode Perform(CURL* easy, const NetIdle& idle) {
    // Without an idle function the blocking call is used, and nothing can interrupt it from here.
    if (!idle)
        return curl_easy_perform(easy);
    CURLM* multi = curl_multi_init();
    if (multi == nullptr || curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_FAILED_INIT;
    // If multi_perform fails, the result stays CURLE_FAILED_INIT.
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (!running) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        if (!idle()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kNetIdleSliceMs, nullptr);
    }
    // The easy handle belongs to the caller, so it is only detached before the multi handle is
    // freed.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

} // namespace

bool UrlExchange(const UrlRequest& request, UrlReply& reply, UrlFailure* failureOut) {
    UrlFailure failure;
    const auto fail = [&](UrlFailureKind kind, std::string reason) {
        failure.kind = kind;
        failure.reason = std::move(reason);
        if (failureOut)
            *failureOut = failure;
        return false;
    };
    // Cleared first so that head and body hold only this exchange.
    reply = {};
    std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (!easy)
        return fail(UrlFailureKind::Other, "the request cannot start");
    char errorBuffer[CURL_ERROR_SIZE];
    if (!ConfigureTransport(easy.get(), request.url, request.maxRedirects, errorBuffer))
        return fail(UrlFailureKind::Other, "unsupported URL");
    Exchange x;
    x.easy = easy.get();
    x.secure = IsSecureUrl(request.url);
    x.maxBody = request.maxBody;
    x.reply = &reply;
    CURL* e = easy.get();
    // Every request goes out as HTTP/1.0, and the same timeout bounds both the connect phase and
    // the whole exchange.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    std::unique_ptr<curl_slist, ListCleanup> headers;
    for (const std::string& line : request.headers)
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.post) {
        // The size is set explicitly so the body may contain zero bytes; libcurl reads
        // request.body in place, and it stays alive through Perform.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);

    const CURLcode result = Perform(e, request.idle);
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return fail(UrlFailureKind::Cancelled, "cancelled");
    // Read before the redirect and status checks, so reply.status is filled even when those fail.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
    if (!x.insecureRedirect.empty()) {
        failure.location = x.insecureRedirect;
        return fail(UrlFailureKind::InsecureRedirect, "redirected to " + failure.location);
    }
    // OnBody refusing the rest yields CURLE_WRITE_ERROR; with `cut` set, this is the expected end
    // of a full reply, not a failure.
    const bool filled = result == CURLE_WRITE_ERROR && reply.cut;
    if (result != CURLE_OK && !filled) {
        failure = TransportFailure(result, errorBuffer);
        if (failureOut)
            *failureOut = failure;
        return false;
    }
    // A failing status still leaves the head and body in `reply` for the caller.
    if (reply.status != 200) {
        failure.httpStatus = reply.status;
        return fail(UrlFailureKind::HttpStatus,
                    "the server answered " + std::to_string(reply.status));
    }
    return true;
}

} // namespace platform
