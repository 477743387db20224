/*
 * Runs the update server script as a child process for tests and keeps all its files in one
 * scratch folder under TMPDIR (or /tmp): the served images, the JSON-lines request log, the
 * server's stderr file and any test certificates. The constructor makes the folder. Start launches
 * python3 on port 0 and reads the READY line to learn the chosen port. Command, Ok and Offer then
 * talk to the running process by line commands. AddImage works before or after Start, Requests
 * reads the log back one line per request, and the destructor stops the server before it deletes
 * the folder.
 */
#include "tests/support/update_server_harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/sim_log_parse.h"

namespace quillon::test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// The script path can be fixed at build time through QUILLON_UPDATE_SERVER; without it a path
// relative to the working directory is used.
std::string ServerScript() {
#ifdef QUILLON_UPDATE_SERVER
    return QUILLON_UPDATE_SERVER;
#else
    return "tools/update_server.py";
#endif
}

} // namespace

UpdateServerHarness::UpdateServerHarness() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp fills in the trailing XXXXXX in place; an unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-server-XXXXXX";
    // If mkdtemp fails, scratch_ stays empty, and Start then refuses with an error.
    if (mkdtemp(pattern.data()))
        scratch_ = pattern;
    std::error_code ec;
    fs::create_directories(ImageDir(), ec);
}

UpdateServerHarness::~UpdateServerHarness() {
    // Stop comes first so that the server no longer writes into the folder that is about to be
    // removed.
    Stop();
    std::error_code ec;
    if (!scratch_.empty())
        fs::remove_all(scratch_, ec);
}

bool UpdateServerHarness::Start(const std::vector<std::string>& extraArgs) {
    if (scratch_.empty()) {
        error_ = "cannot create a scratch folder";
        return false;
    }
    std::vector<std::string> args = {"python3",  "-B",    ServerScript(),
                                     "--port",   "0",     "--images",
                                     ImageDir(), "--log", scratch_ + "/requests.jsonl"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // secure_ depends only on whether --tls-cert appears among the extra options; it makes
    // UpdateHost and Url use https.
    secure_ = std::find(extraArgs.begin(), extraArgs.end(), "--tls-cert") != extraArgs.end();
    const std::string errPath = scratch_ + "/server.err";
    if (!process_.Start(args, errPath, error_))
        return false;
    std::string line;
    // The server must print a line beginning "READY " within 10 seconds; otherwise the text of its
    // stderr file is added to the error and the process is stopped.
    if (!process_.ReadLine(line, milliseconds(10000)) || line.rfind("READY ", 0) != 0) {
        std::ifstream err(errPath);
        error_ = "update server not ready: " + line + " " +
                 std::string(std::istreambuf_iterator<char>(err), {});
        Stop();
        return false;
    }
    // The port follows the six characters of "READY "; e.g. "READY 40123" gives 40123, and text
    // that is not a number gives 0, so Start returns false.
    port_ = std::atoi(line.c_str() + 6);
    return port_ > 0;
}

bool UpdateServerHarness::MakeCertificates() {
#ifdef QUILLON_MAKE_TEST_CERTS
    const std::string script = QUILLON_MAKE_TEST_CERTS;
#else
    const std::string script = "tests/support/make_test_certs.py";
#endif
    const std::string command =
        "python3 -B '" + script + "' '" + scratch_ + "/certs' >'" + scratch_ + "/certs.log' 2>&1";
    if (std::system(command.c_str()) != 0) {
        error_ = "cannot make the test certificates (see " + scratch_ + "/certs.log)";
        return false;
    }
    return true;
}

void UpdateServerHarness::Stop() {
    process_.Stop();
}

std::string UpdateServerHarness::Command(const std::string& line) {
    if (!process_.Running())
        return "error update server not running";
    return process_.Command(line, milliseconds(5000));
}

bool UpdateServerHarness::Ok(const std::string& line) {
    const std::string answer = Command(line);
    // Only "ok" itself or an answer beginning "ok " passes; anything else, including Command's
    // not-running text, becomes the error with the command line in front.
    if (answer == "ok" || answer.rfind("ok ", 0) == 0)
        return true;
    error_ = line + ": " + answer;
    return false;
}

bool UpdateServerHarness::Offer(const std::string& key, const std::string& romVersion,
                                const std::string& romFile, const std::string& flashVersion,
                                const std::string& flashFile) {
    return Ok("offer key=" + key + " rom=" + romVersion + ":" + romFile + " flash=" + flashVersion +
              ":" + flashFile);
}

bool UpdateServerHarness::AddImage(const std::string& name,
                                   const std::vector<std::uint8_t>& bytes) {
    // Written aside and renamed, so that the server never serves half a file.
    const std::string incoming = scratch_ + "/incoming.tmp";
    {
        std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    const fs::path target = ImageDir() + "/" + name;
    fs::create_directories(target.parent_path(), ec);
    // The temporary file lies in the scratch folder, so rename replaces the target in one step
    // within the same file system.
    fs::rename(incoming, target, ec);
    return !ec;
}

std::vector<ServerRequest> UpdateServerHarness::Requests() const {
    std::vector<ServerRequest> out;
    std::ifstream log(scratch_ + "/requests.jsonl");
    std::string line;
    while (std::getline(log, line)) {
        ServerRequest r;
        r.method = LogField(line, "method").value_or("");
        r.target = LogField(line, "path").value_or("");
        // The raw field holds the received bytes as hex, which HexBytes decodes; a missing field
        // yields an empty string, like the other fields.
        const auto raw = HexBytes(LogField(line, "raw").value_or(""));
        r.raw.assign(raw.begin(), raw.end());
        r.faults = LogField(line, "faults").value_or("");
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace quillon::test
