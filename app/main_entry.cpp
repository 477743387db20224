#include "app/main_entry.h"

#include "app/form_main.h"
#include "i18n/lang_ini_location.h"
#include "i18n/language_loader.h"
#include "i18n/ui/font_substitutions.h"
#include "i18n/ui/form1.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/termination_signals.h"
#include "quillon_version.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

bool RestartRequested = false;

namespace {

// The application's standard display of an error that escaped the windows.
void ShowException(const QString& text) {
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setTextFormat(Qt::PlainText); // a path in the text may hold '<'
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

constexpr const char* kHelp =
    "Usage: quillon [OPTION]...\n"
    "Companion program of the ScanTool OBD-II scanner: finds the ScanTool on USB, upgrades its\n"
    "firmware, shows and saves what it prints, stores its uploads and looks up trouble codes.\n"
    "Without an option it opens its window.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "The toolkit's own options, such as -platform wayland or -display :1, are passed on to it.\n"
    "\n"
    "Manual page: man quillon\n"
    "Home page: ";

// --help and --version are answered on standard output before anything of the window exists,
// so they work without a display. Returns false when neither was given.
bool AnswerInformationOption(int argc, char* argv[], int& exitCode) {
    std::string text;
    for (int i = 1; i < argc && text.empty(); ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            text = std::string(kHelp) + kQuillonHomePage + "\n";
        else if (std::strcmp(argv[i], "--version") == 0)
            text = std::string("quillon ") + kQuillonVersion + "\n";
    }
    if (text.empty())
        return false;
    std::fputs(text.c_str(), stdout);
    // A full disk or closed pipe is an error, as for any command-line tool.
    exitCode = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    return true;
}

} // namespace

int RunQuillon(int argc, char* argv[]) {
    if (int exitCode = 0; AnswerInformationOption(argc, argv, exitCode))
        return exitCode;
    platform::InstallTerminationSignals();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Drevo"));
    // The desktop entry's name: the compositor's app id, which finds the window its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillon.Quillon"));
    RegisterFontSubstitutions();
    // An installed program reads the user's copy of the shipped lang.ini.
    PrepareUserLangIni(platform::ExecutablePath());
    {
        std::unique_ptr<TFormMain> formMain;
        std::unique_ptr<TForm1> form1;
        // A termination signal ends the program as its close button does, without a restart;
        // leaving every event loop also ends a modal dialog or message box that is open.
        bool terminated = false;
        std::unique_ptr<QSocketNotifier> signalNotifier;
        if (platform::TerminationSignalFd() >= 0) {
            signalNotifier = std::make_unique<QSocketNotifier>(platform::TerminationSignalFd(),
                                                               QSocketNotifier::Read);
            QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&] {
                platform::TakeTerminationSignal();
                terminated = true;
                RestartRequested = false;
                if (formMain)
                    formMain->CloseWithoutAsking();
                QCoreApplication::exit(0);
            });
        }
        try {
            FormMainOptions options;
            // The dialog is built on its first use: its picture, its fonts for every
            // language's name and its read of lang.ini cost start-up time and memory that a
            // session without a language change never needs.
            options.ShowLanguageDialog = [&form1, &formMain] {
                if (!form1) {
                    form1 = std::make_unique<TForm1>(formMain->Factory(), LangIniPath());
                    form1->onRestartRequested = [&formMain] {
                        RestartRequested = true;
                        formMain->close();
                    };
                }
                form1->exec();
            };
            formMain = std::make_unique<TFormMain>(std::move(options));
            formMain->show();
            if (!terminated)
                QApplication::exec();
        } catch (const std::exception& error) {
            ShowException(QString::fromUtf8(error.what()));
        } catch (...) {
            ShowException(QString());
        }
        // The dialog draws with the window's factory, so it goes first; the window and its
        // serial port go before a fresh copy starts, so that the new copy finds the port free.
        form1.reset();
        formMain.reset();
    }
    if (RestartRequested)
        platform::StartFreshCopyOfSelf();
    return 0;
}
