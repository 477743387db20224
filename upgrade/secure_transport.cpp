#include "upgrade/secure_transport.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/main_state.h"
#include "core/text_fill.h"
#include "platform/text_codec.h"
#include "platform/url_request.h"
#include "upgrade/content_decoding.h"
#include "upgrade/http_client.h"

namespace {

// The POST template's header lines but the request line, Host and Content-Length: libcurl writes
// those, Host first and Content-Length last as the template has them, and leaves Content-Length
// out of a GET that a redirect makes of the POST.
std::vector<std::string> PostHeaderLines() {
    std::vector<std::string> lines;
    std::string_view rest = kHttpPostTemplate;
    rest.remove_prefix(rest.find("\r\n") + 2);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        if (!line.empty() && !line.starts_with("Host:") && !line.starts_with("Content-Length:"))
            lines.emplace_back(line);
    }
    return lines;
}

} // namespace

int HttpsRequest(const std::string& url, const std::string& body, char* reply, int replyCapacity,
                 int timeoutMs, const platform::NetIdle& idle, platform::UrlFailure* failureOut) {
    platform::UrlFailure ignored;
    platform::UrlFailure* failure = failureOut ? failureOut : &ignored;
    platform::UrlRequest request;
    request.url = url;
    request.post = true;
    request.body = body;
    request.headers = PostHeaderLines();
    request.timeoutMs = timeoutMs;
    request.maxRedirects = 2;
    request.maxBody = kHttpsRawReplyLimit;
    request.idle = idle;
    platform::UrlReply answer;
    if (!platform::UrlExchange(request, answer, failure))
        return failure->kind == platform::UrlFailureKind::HttpStatus ? 0 : -1;
    const auto capacity = static_cast<std::size_t>(std::max(replyCapacity, 0));
    std::size_t stored = 0;
    const ContentCoding coding = HeadContentCoding(answer.head.data(), answer.head.size());
    if (coding == ContentCoding::Identity) {
        stored = std::min(answer.body.size(), capacity);
        std::memcpy(reply, answer.body.data(), stored);
    } else {
        BodyDecoder decoder(coding, reply, capacity);
        decoder.Feed(answer.body.data(), answer.body.size());
        if (!decoder.Complete())
            return 0;
        stored = decoder.Produced();
    }
    if (stored < capacity)
        reply[stored] = '\0';
    return static_cast<int>(stored);
}

void ShowTransportRefusal(const MainState& state, const std::string& url,
                          const platform::UrlFailure& failure) {
    const std::u16string server = platform::Utf8OrLatin1ToUtf16(url.substr(0, url.find('/', 8)));
    if (failure.kind == platform::UrlFailureKind::Certificate) {
        ShowTextMessage(state,
                        FillArguments(state.Security.MsgTlsCertificate,
                                      {server, platform::Utf8OrLatin1ToUtf16(failure.reason)}));
    } else if (failure.kind == platform::UrlFailureKind::InsecureRedirect) {
        ShowTextMessage(state,
                        FillArguments(state.Security.MsgTlsRedirect,
                                      {server, platform::Utf8OrLatin1ToUtf16(failure.location)}));
    }
}
