/*
 * Downloads one URL with libcurl into a temporary file beside the target path, driving a multi
 * handle from the calling thread so that the callback object is heard between slices. libcurl's
 * callbacks only update the shared Transfer record (bytes written, announced length, redirect
 * target, abort reasons, last activity) and queue reports. After each multi_perform, Run drains
 * that queue, adds throttled progress and idle reports and enforces the stall timeout. Once the
 * transfer ends, it decides the outcome in a fixed order. Only a complete 200 body whose final
 * report was accepted is closed and renamed onto the path; CurlDownload's destructor deletes the
 * temporary file in every other case.
 */
#include "platform/url_download.h"

#include "platform/curl_transport.h"
#include "platform/pending_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// One pending OnProgress call; code 0 with empty text is the idle report.
struct Report {
    std::uint64_t progress = 0;
    std::uint64_t progressMax = 0;
    std::uint32_t code = 0;
    std::string text;
};

// What libcurl's callbacks leave for the loop that drives the transfer.  The callbacks only
// record; the loop reports, so the callback object never runs inside libcurl.
struct Transfer {
    CURL* easy = nullptr;
    std::string url;
    int fd = -1;
    std::uint64_t maxBytes = 0;
    std::uint64_t written = 0;
    // The announced length, or 0 when the server gave none; it is passed on as progressMax.
    std::uint64_t contentLength = 0;
    // Set only after code 4 is queued, so code 5 reports never start before it.
    bool bodyStarted = false;
    bool secure = false; // an https request: its redirects must stay on https
    bool tooLarge = false;
    std::string location; // of the response under way
    std::string insecureRedirect;
    int writeErrno = 0;
    // Moved forward by the header and body callbacks; Run compares it with the stall timeout.
    Clock::time_point lastActivity;
    std::vector<Report> queue;
};

// CURLINFO_EFFECTIVE_URL can leave the pointer null, and an empty string is returned then.
std::string EffectiveUrl(CURL* easy) {
    char* url = nullptr;
    curl::easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : "";
}

// Called after the socket of a new connection is made, before it connects.
int OnSocketMade(void* context, curl_socket_t, curlsocktype purpose) {
    auto* t = static_cast<Transfer*>(context);
    // Only sockets for an actual connection queue a Connecting report; the effective URL is the
    // one libcurl is currently on, so after a redirect it names the new host.
    if (purpose == CURLSOCKTYPE_IPCXN)
        t->queue.push_back({0, 0, kBindConnecting, HostOfUrl(EffectiveUrl(t->easy))});
    return CURL_SOCKOPT_OK;
}

// Called when the connection stands, right before the request goes out.
int OnRequestReady(void* context, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(context);
    t->queue.push_back({0, 0, kBindSendingRequest, {}});
    return CURL_PREREQFUNC_OK;
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    t->lastActivity = Clock::now();
    const bool endOfHead =
        (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (!endOfHead) {
        const std::string_view line(data, bytes);
        // Each status line starts a new response head, so a Location from an earlier response in
        // the redirect chain is forgotten.
        if (line.starts_with("HTTP/"))
            t->location.clear();
        if (std::string location = LocationOf(line); !location.empty())
            t->location = std::move(location);
        return bytes;
    }
    long status = 0;
    curl::easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // Checked at the end of the head, when this response's status is known; returning 0 from a
    // header callback makes libcurl end the transfer with an error.
    if (status >= 300 && status < 400) {
        if (IsInsecureRedirect(t->location, t->secure)) {
            t->insecureRedirect = t->location;
            return 0; // aborts the transfer before it follows
        }
        // libcurl names no redirect target while it follows one itself: the head's Location does.
        if (!t->location.empty())
            t->queue.push_back({0, 0, kBindRedirecting, t->location});
    } else if (status >= 200 && status < 300) {
        curl_off_t length = -1;
        curl::easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An unknown length (-1) counts as 0, which never exceeds maxBytes, so such bodies are
        // limited only by OnBody.
        t->contentLength = length > 0 ? static_cast<std::uint64_t>(length) : 0;
        if (t->contentLength > t->maxBytes) {
            t->tooLarge = true;
            return 0; // aborts the transfer
        }
        t->bodyStarted = true;
        t->queue.push_back({0, t->contentLength, kBindBeginDownloadData, t->url});
    }
    return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    t->lastActivity = Clock::now();
    // `written` never exceeds maxBytes, so the subtraction cannot wrap: with maxBytes 100 and 90
    // bytes written, a 20-byte chunk exceeds the 10 left and aborts.
    if (bytes > t->maxBytes - t->written) {
        t->tooLarge = true;
        return 0;
    }
    std::size_t done = 0;
    // Retries short writes and EINTR; a zero-byte write is recorded as EIO, so writeErrno is never
    // 0 after a failed write.
    while (done < bytes) {
        const ssize_t n = write(t->fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t->writeErrno = n < 0 ? errno : EIO;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    t->written += bytes;
    return bytes;
}

// The temporary file beside `path`: a fresh name made with O_EXCL, so nothing planted there is
// ever opened.
int CreateTempBeside(const std::string& path, std::string& tempPath) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name near the 255-byte limit leaves no room for the marks: shorten it.
    std::string pattern = dir + "." + name.substr(0, 200) + ".part-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // O_CLOEXEC keeps the descriptor out of child processes; tempPath_ is set only on success, so
    // a failed create leaves nothing for the destructor to delete.
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0)
        tempPath = buffer.data();
    return fd;
}

class CurlDownload {
public:
    // Either init may fail; Run checks both handles before using them.
    CurlDownload() {
        multi_ = curl::multi_init();
        transfer_.easy = curl::easy_init();
    }
    // The easy handle must leave the multi handle before either is cleaned up; on every failure
    // path tempPath_ still names the partial file, which is deleted here and unregistered.
    ~CurlDownload() {
        if (multi_ && transfer_.easy && added_)
            curl::multi_remove_handle(multi_, transfer_.easy);
        if (transfer_.easy)
            curl::easy_cleanup(transfer_.easy);
        if (multi_)
            curl::multi_cleanup(multi_);
        if (transfer_.fd >= 0)
            close(transfer_.fd);
        if (!tempPath_.empty()) {
            unlink(tempPath_.c_str());
            DropPendingFile(tempPath_);
        }
    }
    CurlDownload(const CurlDownload&) = delete;
    CurlDownload& operator=(const CurlDownload&) = delete;

    bool Run(const std::string& url, const std::string& path, IBindStatusCallback& callback,
             const UrlDownloadOptions& options, UrlFailure& failure);

private:
    bool Configure(const UrlDownloadOptions& options);
    // Delivers the queued reports in order; false when the callback aborted.
    bool Deliver(IBindStatusCallback& callback);
    bool Report(IBindStatusCallback& callback, const struct Report& report);

    CURLM* multi_ = nullptr;
    bool added_ = false;
    Transfer transfer_;
    std::string tempPath_;
    Clock::time_point lastReport_;
    std::uint64_t reportedBytes_ = 0;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

bool CurlDownload::Configure(const UrlDownloadOptions& options) {
    CURL* e = transfer_.easy;
    // 5 is the redirect limit; the other options are set even when configuration fails, and Run
    // then gives up.
    const bool ok = ConfigureTransport(e, transfer_.url, 5L, errorBuffer_);
    transfer_.secure = IsSecureUrl(transfer_.url);
    // Statuses of 400 and above end the transfer with CURLE_HTTP_RETURNED_ERROR instead of writing
    // an error page into the file.
    curl::easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl::easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
    curl::easy_setopt(e, CURLOPT_USERAGENT, "quillon");
    curl::easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024L);
    curl::easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.stallTimeoutMs));
    // curl_off_t is signed, so the default maximum of the uint64 range does not fit and libcurl's
    // own limit is left unset; OnBody still checks.
    if (options.maxBytes <= static_cast<std::uint64_t>(INT64_MAX))
        curl::easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    // All four callbacks share transfer_, whose address stays fixed because CurlDownload can be
    // neither copied nor moved.
    curl::easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, OnSocketMade);
    curl::easy_setopt(e, CURLOPT_SOCKOPTDATA, &transfer_);
    curl::easy_setopt(e, CURLOPT_PREREQFUNCTION, OnRequestReady);
    curl::easy_setopt(e, CURLOPT_PREREQDATA, &transfer_);
    curl::easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl::easy_setopt(e, CURLOPT_HEADERDATA, &transfer_);
    curl::easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl::easy_setopt(e, CURLOPT_WRITEDATA, &transfer_);
    return ok;
}

bool CurlDownload::Report(IBindStatusCallback& callback, const struct Report& report) {
    // Every report, idle ones included, restarts the interval that spaces the idle reports.
    lastReport_ = Clock::now();
    return callback.OnProgress(report.progress, report.progressMax, report.code, report.text);
}

bool CurlDownload::Deliver(IBindStatusCallback& callback) {
    // The callback may take its time (it keeps a window alive): take the queue first.
    std::vector<struct Report> pending;
    pending.swap(transfer_.queue);
    for (const auto& report : pending) {
        // Reports after an aborted one are dropped, since the queue was already emptied.
        if (!Report(callback, report))
            return false;
    }
    return true;
}

bool CurlDownload::Run(const std::string& url, const std::string& path,
                       IBindStatusCallback& callback, const UrlDownloadOptions& options,
                       UrlFailure& failure) {
    const auto fail = [&failure](UrlFailureKind kind, std::string reason) {
        failure.kind = kind;
        failure.reason = std::move(reason);
        return false;
    };
    if (!multi_ || !transfer_.easy) {
        return fail(UrlFailureKind::Other, "the download service cannot start");
    }
    transfer_.url = url;
    transfer_.maxBytes = options.maxBytes;
    if (!Configure(options)) {
        return fail(UrlFailureKind::Other, "unsupported URL");
    }
    // The file exists before the first network byte arrives; it stays registered as pending until
    // it is renamed or deleted.
    transfer_.fd = CreateTempBeside(path, tempPath_);
    if (transfer_.fd < 0) {
        return fail(UrlFailureKind::Other,
                    "cannot create a file beside " + path + ": " + std::strerror(errno));
    }
    AddPendingFile(tempPath_);
    // A cancel here comes before the handle joins the multi handle, so added_ stays false and the
    // destructor skips the removal.
    if (!Report(callback, {0, 0, kBindFindingResource, HostOfUrl(url)})) {
        return fail(UrlFailureKind::Cancelled, "cancelled");
    }
    if (curl::multi_add_handle(multi_, transfer_.easy) != CURLM_OK) {
        return fail(UrlFailureKind::Other, "the download service cannot start");
    }
    added_ = true;

    const auto interval = std::chrono::milliseconds(options.reportIntervalMs);
    const auto stall = std::chrono::milliseconds(options.stallTimeoutMs);
    // Starts the stall clock, so connecting without any response counts toward the stall timeout.
    transfer_.lastActivity = Clock::now();
    int running = 1;
    while (running) {
        if (curl::multi_perform(multi_, &running) != CURLM_OK) {
            return fail(UrlFailureKind::Other, "the download service failed");
        }
        // Reports that the callbacks queued during this multi_perform go out before any progress
        // report, keeping their order.
        if (!Deliver(callback)) {
            return fail(UrlFailureKind::Cancelled, "cancelled");
        }
        const auto now = Clock::now();
        const bool moved = transfer_.bodyStarted && transfer_.written != reportedBytes_;
        // Progress is reported when bytes arrived since the last report and either the interval
        // has passed or the transfer has just finished, so the final count is always reported.
        if (moved && (now - lastReport_ >= interval || !running)) {
            reportedBytes_ = transfer_.written;
            if (!Report(callback,
                        {transfer_.written, transfer_.contentLength, kBindDownloadingData, {}})) {
                return fail(UrlFailureKind::Cancelled, "cancelled");
            }
        }
        if (!running)
            break;
        if (Clock::now() - transfer_.lastActivity >= stall) {
            return fail(UrlFailureKind::Other, "the server stopped sending");
        }
        if (Clock::now() - lastReport_ >= interval && !Report(callback, {})) {
            return fail(UrlFailureKind::Cancelled, "cancelled");
        }
        // Waits at most one report interval for socket activity, which bounds how late the stall
        // and idle checks run.
        curl::multi_poll(multi_, nullptr, 0, options.reportIntervalMs, nullptr);
    }

    // Stays CURLE_FAILED_INIT when no done message is read.
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* message = curl::multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    long status = 0;
    curl::easy_getinfo(transfer_.easy, CURLINFO_RESPONSE_CODE, &status);
    // Checked first, because an abort from the header callback also leaves an error result that
    // would otherwise be reported as a transport failure.
    if (!transfer_.insecureRedirect.empty()) {
        failure.location = transfer_.insecureRedirect;
        return fail(UrlFailureKind::InsecureRedirect, "redirected to " + failure.location);
    }
    // Covers the announced length, OnBody's count and libcurl's own size limit.
    if (transfer_.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return fail(UrlFailureKind::TooLarge, "the file is larger than announced");
    if (transfer_.writeErrno != 0)
        return fail(UrlFailureKind::Other,
                    std::string("cannot write the file: ") + std::strerror(transfer_.writeErrno));
    // A completed transfer with any status other than 200, such as 204 or 206, is refused as well.
    if (result == CURLE_HTTP_RETURNED_ERROR || (result == CURLE_OK && status != 200)) {
        failure.httpStatus = status;
        return fail(UrlFailureKind::HttpStatus, "the server answered " + std::to_string(status));
    }
    if (result != CURLE_OK) {
        failure = TransportFailure(result, errorBuffer_);
        return false;
    }
    // The last report comes before close and rename, so aborting it still leaves `path` untouched.
    if (!Report(callback, {transfer_.written, transfer_.contentLength, kBindEndDownloadData,
                           transfer_.url})) {
        return fail(UrlFailureKind::Cancelled, "cancelled");
    }
    // fd is cleared first so the destructor never closes it a second time; close can report a
    // write error that surfaced late.
    const int fd = transfer_.fd;
    transfer_.fd = -1;
    if (close(fd) != 0)
        return fail(UrlFailureKind::Other,
                    std::string("cannot write the file: ") + std::strerror(errno));
    // rename replaces whatever entry is at `path`, a symbolic link included, without following it.
    if (rename(tempPath_.c_str(), path.c_str()) != 0)
        return fail(UrlFailureKind::Other,
                    std::string("cannot rename the file: ") + std::strerror(errno));
    // Clearing tempPath_ keeps the destructor from unlinking or unregistering a name that is gone.
    DropPendingFile(tempPath_);
    tempPath_.clear();
    return true;
}

} // namespace

bool UrlDownloadToFile(const std::string& url, const std::string& path,
                       IBindStatusCallback& callback, const UrlDownloadOptions& options,
                       UrlFailure* failure) {
    // On success `*failure` is reset to its defaults, so no stale reason remains.
    UrlFailure why;
    CurlDownload download;
    const bool ok = download.Run(url, path, callback, options, why);
    if (failure)
        *failure = ok ? UrlFailure{} : why;
    return ok;
}

} // namespace platform
