/*
 * Builds the quillon-cli command line with CLI11, parses it, checks --lang, then opens one session
 * and hands it to the run function of the subcommand that was given. One CommonOptions object is
 * bound to the top level and to every subcommand, so --port, --quiet and --lang fill the same
 * fields wherever they are written. Each subcommand's own values live in locals of RunCli that the
 * parser writes into, and they are read only after parsing. The order is fixed: parse, reject a
 * bad --lang before any session exists, then construct the CliSession and dispatch.
 */
#include "cli/cli_main.h"

#include "cli/commands.h"
#include "i18n/language_keys.h"
#include "quillon_version.h"

#include <CLI/CLI.hpp>

namespace {

constexpr const char* kDescription =
    "The ScanTool companion program's jobs from a terminal: find the ScanTool, show its versions,\n"
    "upgrade its firmware, burn image files, query and set its ID, store its uploads, capture "
    "what\n"
    "it prints, and look up trouble codes.";

constexpr const char* kFooter =
    "Exit status: 0 success; 1 the operation failed (its message on standard error); 2 usage\n"
    "error; 3 no ScanTool, or its port cannot be opened; 128 + the signal's number after SIGINT\n"
    "(130) or SIGTERM (143).\n"
    "Run 'quillon-cli COMMAND --help' for a command's options; 'man quillon-cli' for more.\n"
    "Home page: ";

// Binds the shared options to one parser level. Every level writes into the same CommonOptions.
// json is false for receive-upload and capture, so --json is not among those two subcommands' own
// options.
void AddCommon(CLI::App* app, CommonOptions& common, bool json) {
    app->add_option("--port", common.Port,
                    "the ScanTool's port (/dev/ttyACMn) when several are plugged in; default: "
                    "the first, as the window picks it");
    if (json)
        app->add_flag("--json", common.Json, "one JSON document on standard output");
    app->add_flag("-q,--quiet", common.Quiet,
                  "no progress and no messages of success; failures are still told");
    app->add_option("--lang", common.Language,
                    "the language of the messages: a lang.ini section (cn, en, jp, kr, pl, de, "
                    "ru, fr, nl, pt, es, it) or a locale name (de_DE.UTF-8); default: the "
                    "locale's, else the window's");
}

} // namespace

// Returns the process exit status. A usage error yields kExitUsage, --help and --version yield
// kExitOk, and otherwise the status comes from the chosen command's run function.
int RunCli(int argc, char** argv) {
    CLI::App app{kDescription, "quillon-cli"};
    app.footer(std::string(kFooter) + kQuillonHomePage);
    app.set_version_flag("--version", std::string("quillon-cli ") + kQuillonVersion,
                         "print the version and exit");
    // Exactly one subcommand is allowed. This is why the dispatch below can end with RunDtc
    // unconditioned: once every other subcommand is ruled out, only dtc can have parsed.
    app.require_subcommand(1, 1);
    CommonOptions common;
    // The top level takes the common options too, so they may also come before the subcommand's
    // name.
    AddCommon(&app, common, true);

    auto* devices = app.add_subcommand(
        "devices", "each ScanTool port found: device node, COM number, USB serial and product, "
                   "and whether it can be opened");
    AddCommon(devices, common, true);
    auto* info = app.add_subcommand(
        "info", "the ScanTool's type, subtype, ROM and FLASH versions and block sizes");
    AddCommon(info, common, true);
    auto* check = app.add_subcommand(
        "check", "what the update server offers against the ScanTool's versions; burns nothing");
    AddCommon(check, common, true);

    bool yes = false;
    auto* upgrade = app.add_subcommand(
        "upgrade", "the internet upgrade: download, check and burn every newer image");
    upgrade->add_flag("-y,--yes", yes, "burn without asking (needed when no terminal can ask)");
    AddCommon(upgrade, common, true);

    std::string kind;
    std::string file;
    auto* burn = app.add_subcommand("burn", "burn one image file as it is stored");
    // A missing kind, or any word but these three, makes parse throw. That ends in kExitUsage
    // before any session is opened.
    burn->add_option("kind", kind, "rom, flash or logo")
        ->required()
        ->check(CLI::IsMember({"rom", "flash", "logo"}));
    burn->add_option("file", file, "the image file")->required();
    AddCommon(burn, common, true);

    std::string newId;
    auto* id = app.add_subcommand("id", "the ScanTool's ID, or with --set a new one");
    auto* setOption =
        id->add_option("--set", newId, "write this ID: 12 characters of a decimal number");
    AddCommon(id, common, true);

    UploadOptions uploadOptions;
    auto* receive = app.add_subcommand(
        "receive-upload",
        "offer the upload channel and store one upload from the ScanTool, whole or not at all");
    receive->add_option("--out", uploadOptions.Out,
                        "the file to store it in; default: the program's upload file");
    // A negative timeout fails the check and becomes a usage error at parse.
    receive->add_option("--timeout", uploadOptions.Timeout, "give up after this many seconds")
        ->check(CLI::NonNegativeNumber);
    AddCommon(receive, common, false);

    CaptureOptions captureOptions;
    auto* capture = app.add_subcommand(
        "capture", "what the ScanTool prints: the report as text, each waveform as CSV (capture, "
                   "sample, volts); Ctrl+C ends it with what arrived saved");
    capture->add_option("--text", captureOptions.Text,
                        "the report's file (UTF-8); default: standard output");
    capture->add_option("--wave", captureOptions.Wave, "the waveforms' CSV file");
    capture->add_option("--duration", captureOptions.Duration, "stop after this many seconds")
        ->check(CLI::NonNegativeNumber);
    AddCommon(capture, common, false);

    std::vector<std::string> words;
    auto* dtc = app.add_subcommand("dtc", "look trouble codes, or words of their descriptions, up");
    // Every remaining positional word is collected, so "oxygen sensor" arrives as two words that
    // Queries in cmd_dtc.cpp may join again.
    dtc->add_option("code-or-words", words, "P0420, or words such as 'oxygen sensor'")->required();
    AddCommon(dtc, common, true);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, version or error text and returns CLI11's code. That code is 0
        // for --help and --version and nonzero for real errors, so --version gives kExitOk and an
        // unknown option gives kExitUsage.
        return app.exit(error) == 0 ? kExitOk : kExitUsage;
    }
    // A name that LanguageNumberOfName maps to 0 is unknown. The check runs only when --lang was
    // given, since an empty value means the default language.
    if (!common.Language.empty() && LanguageNumberOfName(common.Language) == 0) {
        // Before any session: the message, and in JSON mode the document a script waits for.
        Console console(common.Quiet, common.Json);
        console.Error(FromUtf8("--lang: no language '" + common.Language +
                               "'; one of cn en jp kr pl de ru fr nl pt es it"));
        if (common.Json)
            EmitDocument(console, nlohmann::json::object(), false);
        return kExitUsage;
    }

    // The session is created only after parsing and the language check, so no ScanTool port is
    // touched on a usage error.
    CliSession session(common);
    if (devices->parsed())
        return RunDevices(session);
    if (info->parsed())
        return RunInfo(session);
    if (check->parsed())
        return RunCheck(session);
    if (upgrade->parsed())
        return RunUpgrade(session, yes);
    if (burn->parsed())
        return RunBurn(session, kind, file);
    // --set given yields the value, even if empty; --set absent yields nullopt, which RunId treats
    // as a read.
    if (id->parsed())
        return RunId(session, setOption->count() > 0 ? std::optional(newId) : std::nullopt);
    if (receive->parsed())
        return RunReceiveUpload(session, uploadOptions);
    if (capture->parsed())
        return RunCapture(session, captureOptions);
    return RunDtc(session, words);
}
