// quillon-cli --json with outside bytes in every text its documents carry: the USB serial numbers
// and products of a fake sysfs tree, the port named with --port, the trouble-code database in
// the working folder and the words looked up, and (through the document builders, since no
// ScanTool answers here) the ScanTool's versions, the update server's offer and the messages
// shown.  Every run must print exactly one JSON document on standard output, valid UTF-8, with a
// boolean "ok" that is true exactly when the exit status is 0, and end with a documented status.
//
// The input: byte 0 picks what runs, byte 1 holds flags, bytes 2-4 describe the three ports
// ttyACM0..2, and the rest are fields separated by NUL bytes (see LLVMFuzzerTestOneInput).
#include "cli/cli_main.h"
#include "cli/commands.h"
#include "platform/text_codec.h"
#include "tests/fuzz/fuzz_quiet_stderr.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "upgrade/internet_upgrade.h"

#include <nlohmann/json.hpp>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPorts = 3;
constexpr std::size_t kMaxInput = 4096;

// What a port's device node is: missing, a file or a folder (the open fails), a file nobody may
// open (denied, unless the fuzzer runs as root), a terminal that opens, or a terminal that
// another process holds locked (busy, and named by that process's name).
enum class Node { Missing, File, Folder, Locked, FreeTerminal, HeldTerminal, Count };

std::string scratch;
std::string freeTerminal; // the device ends of two pseudo-terminals open for the whole run
std::string heldTerminal;
std::array<Node, kPorts> nodes{};
pid_t holder = 0;

void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

// A USB attribute file with `text`, or none for an empty text.
void SetAttribute(const std::string& path, std::string_view text) {
    if (text.empty())
        ::unlink(path.c_str());
    else
        WriteFile(path, text);
}

std::string OpenTerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        std::abort();
    return ::ptsname(master);
}

void EndHolder() {
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// A child process that holds `terminal` open and locked until the fuzzer ends (reaped at its
// exit, killed with it on a crash); its name is not UTF-8 and holds brackets, as any program's
// may.
void HoldTerminal(const std::string& terminal) {
    int ready[2];
    if (::pipe(ready) != 0)
        std::abort();
    holder = ::fork();
    if (holder < 0)
        std::abort();
    if (holder == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::prctl(PR_SET_NAME, "held (COM1)\xff");
        const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            ::_exit(1);
        if (::write(ready[1], "", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1)
        std::abort();
    ::close(ready[0]);
    ::close(ready[1]);
    std::atexit(EndHolder);
}

void SetNode(int index, Node node) {
    if (nodes[static_cast<std::size_t>(index)] == node)
        return;
    nodes[static_cast<std::size_t>(index)] = node;
    const std::string path = scratch + "/dev/ttyACM" + std::to_string(index);
    if (::unlink(path.c_str()) != 0)
        ::rmdir(path.c_str());
    switch (node) {
    case Node::Missing:
    case Node::Count:
        break;
    case Node::File:
        WriteFile(path, "");
        break;
    case Node::Folder:
        ::mkdir(path.c_str(), 0755);
        break;
    case Node::Locked:
        WriteFile(path, "");
        ::chmod(path.c_str(), 0);
        break;
    case Node::FreeTerminal:
        ::symlink(freeTerminal.c_str(), path.c_str());
        break;
    case Node::HeldTerminal:
        ::symlink(heldTerminal.c_str(), path.c_str());
        break;
    }
}

// Port `index` as `flags` and the two fields describe it: bit 0 plugged in, bit 1 another
// product than the ScanTool, the bits above them its node (Node, modulo the kinds).
void SetPort(int index, std::uint8_t flags, std::string_view serial, std::string_view product,
             bool talks) {
    const std::string usb = scratch + "/sys/devices/usb1/1-" + std::to_string(index + 1);
    if ((flags & 1) == 0) {
        ::unlink((usb + "/idVendor").c_str());
    } else {
        WriteFile(usb + "/idVendor", "0483\n");
        WriteFile(usb + "/idProduct", (flags & 2) ? "5741\n" : "5740\n");
    }
    SetAttribute(usb + "/serial", serial);
    SetAttribute(usb + "/product", product);
    Node node = static_cast<Node>((flags >> 2) % static_cast<int>(Node::Count));
    // devices just opens and closes the port, and offline check and upgrade end before they
    // talk to the ScanTool, as burn does without its file; info and id would wait for answers
    // that never come.
    if (node == Node::FreeTerminal && talks)
        node = Node::HeldTerminal;
    SetNode(index, node);
}

std::vector<std::string_view> Fields(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> fields;
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            fields.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return fields;
}

std::string_view Field(const std::vector<std::string_view>& fields, std::size_t i) {
    return i < fields.size() ? fields[i] : std::string_view();
}

// Standard output is a memory file; each run starts it empty.
void ClearOutput() {
    if (::ftruncate(STDOUT_FILENO, 0) != 0 || ::lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        std::abort();
}

std::string TakeOutput() {
    std::fflush(stdout);
    std::cout.flush();
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0)
        std::abort();
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(STDOUT_FILENO, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return bytes;
}

void Require(bool property) {
    if (!property)
        __builtin_trap();
}

// Exactly one JSON document (the parser refuses anything after it, and invalid UTF-8 in its
// strings) with a boolean "ok" and the messages as strings.
nlohmann::json RequireDocument(const std::string& output) {
    nlohmann::json document = nlohmann::json::parse(output, nullptr, false);
    Require(!document.is_discarded() && document.is_object());
    Require(document.contains("ok") && document["ok"].is_boolean());
    Require(document.contains("messages") && document["messages"].is_array());
    for (const nlohmann::json& message : document["messages"])
        Require(message.is_string());
    return document;
}

bool IsUtf8(std::string_view bytes) {
    return platform::Utf8ToUtf16(bytes).has_value();
}

const nlohmann::json& Member(const nlohmann::json& object, const char* name) {
    Require(object.is_object() && object.contains(name));
    return object[name];
}

// Valid UTF-8 comes out as it went in; anything else is replaced, never thrown.
void RequireKept(const nlohmann::json& value, std::string_view given) {
    Require(value.is_string());
    if (IsUtf8(given))
        Require(value.get<std::string>() == given);
}

// A text as the ScanTool's UTF-16 could hold it, unpaired surrogates included: 0xFF and the
// next two bytes are one code unit (high byte first), any other byte the character of its value.
std::u16string Utf16(std::string_view bytes) {
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == 0xFF && i + 2 < bytes.size()) {
            text += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                          static_cast<std::uint8_t>(bytes[i + 2]));
            i += 2;
        } else {
            text += static_cast<char16_t>(byte);
        }
    }
    return text;
}

// The documents of check and upgrade as the builders make them, with every text from the input:
// fields 0-7 the ScanTool's type, subtype and versions and the offer's versions and paths, the
// rest messages (as UTF-8 or Latin-1 from a file, or as UTF-16 from the ScanTool).
void BuildDocument(std::uint8_t flags, const std::uint8_t* sizes,
                   const std::vector<std::string_view>& fields) {
    UpgradeCheck check;
    check.Type = Field(fields, 0);
    check.Subtype = Field(fields, 1);
    check.RomVersion = Field(fields, 2);
    check.FlashVersion = Field(fields, 3);
    check.Offer.RomVersion = Field(fields, 4);
    check.Offer.RomPath = Field(fields, 5);
    check.Offer.FlashVersion = Field(fields, 6);
    check.Offer.FlashPath = Field(fields, 7);
    check.Offer.RomSize = static_cast<std::int32_t>(sizes[0] * 0x01010101u);
    check.Offer.FlashSize = static_cast<std::int32_t>(sizes[1] * 0x00010203u);
    check.RomNewer = (flags & 2) != 0;
    check.FlashNewer = (flags & 4) != 0;
    const bool ok = (flags & 8) != 0;

    CommonOptions options;
    options.Json = true;
    options.Quiet = (flags & 1) != 0;
    std::size_t messages = 0;
    ClearOutput();
    {
        CliSession session(options);
        for (std::size_t i = 8; i < fields.size() && messages < 8; ++i, ++messages) {
            if (i % 2 == 0)
                session.Out().Error(FromUtf8(fields[i]));
            else
                session.Messages().ShowTextMessage(Utf16(fields[i]));
        }
        nlohmann::json document = {{"port", session.PortPath()}};
        document.update(UpgradeCheckJson(check));
        EmitDocument(session, std::move(document), ok);
    }
    const nlohmann::json document = RequireDocument(TakeOutput());
    Require(document["ok"] == ok && document["messages"].size() == messages);
    RequireKept(Member(document, "type"), check.Type);
    RequireKept(Member(document, "subtype"), check.Subtype);
    for (const auto& [name, device, version, path, size, newer] :
         {std::tuple{"rom", check.RomVersion, check.Offer.RomVersion, check.Offer.RomPath,
                     check.Offer.RomSize, check.RomNewer},
          std::tuple{"flash", check.FlashVersion, check.Offer.FlashVersion, check.Offer.FlashPath,
                     check.Offer.FlashSize, check.FlashNewer}}) {
        const nlohmann::json& image = Member(document, name);
        RequireKept(Member(image, "device_version"), device);
        RequireKept(Member(image, "server_version"), version);
        RequireKept(Member(image, "path"), path);
        Require(Member(image, "size") == size && Member(image, "newer") == newer);
    }
}

enum class Run { Devices, Info, Check, UpgradeYes, Upgrade, Id, Burn, Dtc, Builders, Count };

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    QuietTargetStderr(argc, argv);
    scratch = MakeFuzzScratchDir("cli-json");
    for (const char* sub : {"/dev", "/sys", "/sys/class", "/sys/class/tty", "/sys/devices",
                            "/sys/devices/usb1", "/DtcLookup"})
        mkdir((scratch + sub).c_str(), 0755);
    // Three USB devices, each with one interface that carries ttyACM<n>; their identity files
    // are written run by run.
    for (int i = 0; i < kPorts; ++i) {
        const std::string usb = scratch + "/sys/devices/usb1/1-" + std::to_string(i + 1);
        const std::string iface = usb + "/1-" + std::to_string(i + 1) + ":1.0";
        const std::string tty = scratch + "/sys/class/tty/ttyACM" + std::to_string(i);
        mkdir(usb.c_str(), 0755);
        mkdir(iface.c_str(), 0755);
        mkdir(tty.c_str(), 0755);
        if (::symlink(iface.c_str(), (tty + "/device").c_str()) != 0)
            std::abort();
    }
    freeTerminal = OpenTerminal();
    heldTerminal = OpenTerminal();
    HoldTerminal(heldTerminal);
    setenv("QUILLON_DEV_DIR", (scratch + "/dev").c_str(), 1);
    setenv("QUILLON_SYSFS_ROOT", (scratch + "/sys").c_str(), 1);
    setenv("QUILLON_ONLINE", "0", 1);
    setenv("QUILLON_UPDATE_HOST", "http://127.0.0.1:9", 1);
    // Nobody to answer a question; the trouble-code database is looked for in the working folder
    // first, which is the scratch folder while a command runs.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::memfd_create("quillon-cli-json-stdout", MFD_CLOEXEC);
    if (null < 0 || output < 0 || ::dup2(null, STDIN_FILENO) < 0 ||
        ::dup2(output, STDOUT_FILENO) < 0)
        std::abort();
    ::close(null);
    ::close(output);
    return 0;
}

// Byte 0 picks the run (Run); byte 1: bit 0 --quiet, bit 1 --lang with field 8 (the builders:
// the ROM is newer), bit 2 id --set with field 7 / no database (the builders: the FLASH is
// newer), bit 3 the builders' "ok"; bytes 2-4 the ports (SetPort).  The commands take field 0 as
// --port (when not empty) and fields 1-6 as the serial numbers and products of the ports; dtc
// takes field 0 as the database and the rest as the words.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5 || size > kMaxInput)
        return 0;
    const Run run = static_cast<Run>(data[0] % static_cast<int>(Run::Count));
    const std::uint8_t flags = data[1];
    const std::vector<std::string_view> fields = Fields(data + 5, size - 5);
    if (run == Run::Builders) {
        BuildDocument(flags, data + 2, fields);
        return 0;
    }

    std::vector<std::string> arguments{"quillon-cli"};
    static constexpr std::array<const char*, static_cast<int>(Run::Builders)> kCommands = {
        "devices", "info", "check", "upgrade", "upgrade", "id", "burn", "dtc"};
    arguments.push_back(kCommands[static_cast<std::size_t>(run)]);
    arguments.push_back("--json");
    if (flags & 1)
        arguments.push_back("--quiet");
    // An option's empty value is a usage error of the parser, before any command runs.
    if ((flags & 2) && !Field(fields, 8).empty())
        arguments.push_back("--lang=" + std::string(Field(fields, 8)));
    if (run == Run::Dtc) {
        const std::string database = scratch + "/DtcLookup/OBDII.txt";
        if (flags & 4)
            ::unlink(database.c_str());
        else
            WriteFile(database, Field(fields, 0));
        arguments.push_back("--");
        for (std::size_t i = 1; i < fields.size() && i <= 8; ++i)
            arguments.emplace_back(fields[i]);
        if (arguments.back() == "--")
            arguments.push_back("P0420");
    } else {
        for (int i = 0; i < kPorts; ++i)
            SetPort(i, data[2 + i], Field(fields, 1 + 2 * i), Field(fields, 2 + 2 * i),
                    run == Run::Info || run == Run::Id);
        if (!Field(fields, 0).empty())
            arguments.push_back("--port=" + std::string(Field(fields, 0)));
        if (run == Run::UpgradeYes)
            arguments.push_back("--yes");
        if (run == Run::Id && (flags & 4) && !Field(fields, 7).empty())
            arguments.push_back("--set=" + std::string(Field(fields, 7)));
        if (run == Run::Burn) {
            arguments.push_back("rom");
            arguments.push_back("image.rom");
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::chdir(scratch.c_str()) != 0)
        std::abort();
    ClearOutput();
    const int status = RunCli(static_cast<int>(arguments.size()), argv.data());
    const std::string output = TakeOutput();
    if (::fchdir(here) != 0)
        std::abort();
    ::close(here);
    // 0 done, 1 failed, 2 usage, 3 no ScanTool; "ok" exactly when done.
    Require(status >= 0 && status <= 3);
    const nlohmann::json document = RequireDocument(output);
    Require(document["ok"] == (status == 0));
    return 0;
}
