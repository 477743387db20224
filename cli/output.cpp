/*
 * Converts between UTF-16 and UTF-8 for the commands and writes each command's JSON document.
 * EmitDocument adds "ok" and every message the console has recorded so far, then prints the
 * document indented by two spaces. NoScanTool gives the same document, empty except for those
 * fields, when the port could not be opened.
 */
#include "cli/commands.h"

#include "platform/text_codec.h"

std::string Utf8(std::u16string_view text) {
    return platform::Utf16ToUtf8(text);
}

std::u16string FromUtf8(std::string_view text) {
    return platform::Utf8OrLatin1ToUtf16(text);
}

void EmitDocument(CliSession& session, nlohmann::json document, bool ok) {
    EmitDocument(session.Out(), std::move(document), ok);
}

void EmitDocument(Console& out, nlohmann::json document, bool ok) {
    // Set last, so "ok" and "messages" replace any keys of the same names that the command put in.
    document["ok"] = ok;
    nlohmann::json messages = nlohmann::json::array();
    for (const std::u16string& text : out.Said())
        messages.push_back(Utf8(text));
    document["messages"] = std::move(messages);
    // Texts from the ScanTool or the server need not be UTF-8: such bytes become U+FFFD.
    out.Document(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

int NoScanTool(CliSession& session) {
    if (session.Options().Json)
        EmitDocument(session, nlohmann::json::object(), false);
    return session.Finish(kExitNoScanTool);
}
