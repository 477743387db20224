#include "upgrade/signed_image.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "core/main_state.h"
#include "platform/clock.h"
#include "upgrade/download.h"
#include "upgrade/secure_transport.h"
#include "upgrade/update_server.h"

namespace {

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The signature's download leaves the gauge and the status line to the image's; it only keeps
// the window alive (the download service pumps) and gives way to a close request.
void OnSignatureProgress(void* context, std::uint32_t, std::uint32_t, bool& cancel,
                         const std::string&, std::uint32_t) {
    if (static_cast<const MainState*>(context)->CloseRequested)
        cancel = true;
}

bool Refuse(const MainState& state, const SignatureResult& result, const FirmwareBinding& binding,
            const std::string& imageName) {
    ShowTextMessage(state, SignatureMessage(result, binding, imageName, state.Security));
    return false;
}

// Fetches the signature of `serverPath`; its text, or the status that explains its absence.
std::optional<std::string> FetchSignature(MainState& state, const std::string& serverPath,
                                          const std::string& localPath, SignatureStatus& status) {
    const std::string url = UpdateServerUrl() + serverPath + kSignatureSuffix +
                            "?handle=" + std::to_string(platform::CalendarSeconds());
    const std::string localSignature = localPath + kSignatureSuffix;
    DownloadOptions options;
    options.maxBytes = minisign::kMaxSignatureFileSize;
    options.pump = state.Pump;
    platform::UrlFailure failure;
    if (!DownloadUrlToFile(url, localSignature, OnSignatureProgress, &state, options, &failure)) {
        ShowTransportRefusal(state, url, failure);
        const bool absent = failure.kind == platform::UrlFailureKind::HttpStatus &&
                            (failure.httpStatus == 404 || failure.httpStatus == 410);
        status = absent ? SignatureStatus::Missing
                 : failure.kind == platform::UrlFailureKind::TooLarge
                     ? SignatureStatus::Malformed
                     : SignatureStatus::Unavailable;
        return std::nullopt;
    }
    auto text = ReadSignatureFile(localSignature);
    if (!text)
        status = SignatureStatus::Unavailable;
    return text;
}

} // namespace

std::optional<std::string> ReadSignatureFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return std::nullopt;
    std::string text(minisign::kMaxSignatureFileSize + 1, '\0');
    const std::size_t n = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get()))
        return std::nullopt;
    text.resize(n);
    return text;
}

bool AcceptDownloadedImage(MainState& state, const std::string& serverPath,
                           const std::string& localPath, const FirmwareBinding& binding) {
    const TrustedKeys trusted = LoadTrustedKeys();
    if (!trusted.Present())
        return true;
    const std::string name = FileName(serverPath);
    SignatureStatus status = SignatureStatus::Unavailable;
    const std::optional<std::string> signature =
        FetchSignature(state, serverPath, localPath, status);
    if (!signature)
        return Refuse(state, {status, {}}, binding, name);
    const SignatureResult result = CheckFirmwareSignature(localPath, *signature, trusted, binding);
    return result.Status == SignatureStatus::Verified || Refuse(state, result, binding, name);
}

bool AcceptLocalImage(const MainState& state, const std::string& path,
                      const FirmwareBinding& binding) {
    const std::string signaturePath = path + kSignatureSuffix;
    struct stat info {};
    if (::stat(signaturePath.c_str(), &info) != 0)
        return true;
    const TrustedKeys trusted = LoadTrustedKeys();
    if (!trusted.Present())
        return true;
    const std::string name = FileName(path);
    const std::optional<std::string> signature = ReadSignatureFile(signaturePath);
    if (!signature)
        return Refuse(state, {SignatureStatus::Malformed, {}}, binding, name);
    const SignatureResult result = CheckFirmwareSignature(path, *signature, trusted, binding);
    return result.Status == SignatureStatus::Verified || Refuse(state, result, binding, name);
}
