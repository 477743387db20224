// The Print page's actions with their real dialogs, answered the way a user would.
#include "core/main_state.h"
#include "reception/ui/print_actions.h"
#include "reception/ui/rich_text_pane.h"
#include "reception/ui/wave_chart.h"
#include "tests/reception/reception_fakes.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/window_doubles.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace quillon::test;

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next file dialog with `name` in the type `filter`, or cancels it (empty name).
void AnswerFileDialog(const QString& name, const QString& filter = {},
                      QString* folderShown = nullptr) {
    // The handler runs when the next modal dialog shows. A failed ASSERT inside it returns only
    // from the lambda, not from the test.
    WhenModalDialogShows([=](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        if (folderShown)
            *folderShown = files->directory().absolutePath();
        if (name.isEmpty()) {
            // Rejecting the dialog is the user's cancel: the action under test must then return an
            // empty path and show no message.
            files->reject();
            return;
        }
        // The filter is selected before the name is typed, so a name without extension takes the
        // filter's type; with no filter the dialog's default type applies.
        if (!filter.isEmpty())
            files->selectNameFilter(filter);
        // Typed into the name field, as a user would (selectFile may lose a race with the
        // dialog's folder listing).
        auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        static_cast<QDialog*>(files)->accept();
    });
}

// Types `name` (without extension) into the next file dialog and presses Save.  The dialog's
// question about replacing the file is kept in `question` and answered with `replace`; after a
// No the dialog is cancelled.
void AnswerReplaceQuestion(const QString& name, bool replace, QString* question) {
    // The replace question appears while the file dialog is accepting, so its handler must be
    // registered before accept is called. After a No the file dialog stays open, which is why a
    // third handler rejects it.
    WhenModalDialogShows([=](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        WhenModalDialogShows([=](QDialog* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            *question = message->text();
            if (!replace)
                WhenModalDialogShows([](QDialog* stillOpen) { stillOpen->reject(); });
            message->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog*>(files)->accept();
    });
}

// Writes `bytes` to `path`.
void WriteAll(const QString& path, const QByteArray& bytes) {
    // The file is closed when QFile goes out of scope, so the bytes are on disk before the action
    // under test reads or replaces them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Fills a capture with three little-endian samples: 126, 130 and 142, which the CSV shows as 12.6,
// 13.0 and 14.2 (each divided by ten). The chart gets a fixed 913×417 size so the saved image's
// dimensions can be checked.
class ChartSaveTest : public ::testing::Test {
protected:
    ChartSaveTest() {
        capture.SetupWaveChart();
        const Bytes payload{126, 0, 130, 0, 142, 0};
        capture.AppendWaveSamples(payload.data(), 6);
        capture.TimerMonitorWaveRecvTimer();
        chart.resize(913, 417);
        chart.SetModel(&capture.Chart());
    }

    QString Save(const QString& name, const QString& filter = {}) {
        AnswerFileDialog(name, filter);
        // The last argument is the message expected on success; the tests compare messages.shown
        // against it.
        return SaveChart(chart, capture, nullptr, messages, UiTexts{}, u"saved");
    }

    QTemporaryDir dir;
    MainState state;
    FakeWaveView view;
    WaveCapture capture{state, view};
    TWaveChart chart;
    RecordingMessages messages;
};

TEST_F(ChartSaveTest, FormatFollowsTheExtensionAndBmpIsTheDefault) {
    struct Case {
        const char* name;
        const char* filter;
        const char* saved;
        const char* format; // for QImage, or "csv"
    };
    // The cases cover a bare name saved as .bmp, a filter adding its extension, an uppercase
    // ".PNG" kept as typed and read as PNG, and ".jpg" kept as the name but written as BMP.
    for (const Case& c : {Case{"curve", "", "curve.bmp", "BMP"},
                          Case{"shot", "PNG image (*.png)", "shot.png", "PNG"},
                          Case{"samples", "CSV samples (*.csv)", "samples.csv", "csv"},
                          Case{"curve.PNG", "", "curve.PNG", "PNG"},
                          Case{"picture.jpg", "", "picture.jpg", "BMP"}}) {
        messages.shown.clear();
        const QString saved =
            Save(dir.filePath(QString::fromLatin1(c.name)), QString::fromUtf8(c.filter));
        EXPECT_EQ(saved, dir.filePath(QString::fromLatin1(c.saved))) << c.name;
        EXPECT_EQ(messages.shown, std::vector<std::u16string>{u"saved"}) << c.name;
        const QByteArray bytes = ReadAll(saved);
        if (std::string(c.format) == "csv") {
            EXPECT_EQ(bytes, QByteArray("0,12.6\n1,13.0\n2,14.2\n"));
            continue;
        }
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes, c.format)) << c.name;
        EXPECT_EQ(image.size(), QSize(913, 417));
        if (std::string(c.format) == "BMP") {
            EXPECT_TRUE(bytes.startsWith("BM"));
        }
        // Each case is saved losslessly (BMP or PNG), so the exact colour at pixel (2, 2) can be
        // compared across formats.
        EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(2, 33, 81)) << c.name;
    }
}

TEST_F(ChartSaveTest, AFileThatCannotBeWrittenIsReportedNotPraised) {
    // The missing subfolder makes file creation fail, so the error message is shown and the
    // "saved" message is not.
    const QString path = dir.filePath(QStringLiteral("missing/curve.bmp"));
    EXPECT_TRUE(Save(path).isEmpty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(QString::fromStdU16String(messages.shown[0]),
              QStringLiteral("Cannot create file %1. No such file or directory").arg(path));
    // A cancelled dialog does nothing at all.
    messages.shown.clear();
    EXPECT_TRUE(Save(QString()).isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

// An existing curve.bmp should trigger the dialog's replace question for a name typed without
// extension.
TEST_F(ChartSaveTest, ANameWithoutExtensionAsksBeforeReplacingItsBitmap) {
    const QString existing = dir.filePath(QStringLiteral("curve.bmp"));
    WriteAll(existing, "old");
    QString question;
    AnswerReplaceQuestion(dir.filePath(QStringLiteral("curve")), false, &question);
    // Answering No must leave the old file intact and show no message at all.
    EXPECT_TRUE(SaveChart(chart, capture, nullptr, messages, UiTexts{}, u"saved").isEmpty());
    EXPECT_TRUE(question.contains(QStringLiteral("curve.bmp"))) << question.toStdString();
    EXPECT_EQ(ReadAll(existing), QByteArray("old"));
    EXPECT_TRUE(messages.shown.empty());

    question.clear();
    AnswerReplaceQuestion(dir.filePath(QStringLiteral("curve")), true, &question);
    // Answering Yes returns the replaced file's path, whose contents now start with the BMP
    // signature.
    EXPECT_EQ(SaveChart(chart, capture, nullptr, messages, UiTexts{}, u"saved"), existing);
    EXPECT_TRUE(question.contains(QStringLiteral("curve.bmp"))) << question.toStdString();
    EXPECT_TRUE(ReadAll(existing).startsWith("BM"));
}

class ReportTest : public ::testing::Test {
protected:
    // TMPDIR points at the test's own folder, which the report dialog is expected to open in. It
    // is removed again in the destructor so later tests do not inherit it.
    ReportTest() {
        setenv("TMPDIR", dir.path().toLocal8Bit().constData(), 1);
        pane.AppendText(u"Battery ", 0xEE00);
        pane.AppendText(u"12.6 V\r\n\u0639\u0648\u0636\r\n", 0x0000FF);
    }
    ~ReportTest() override { unsetenv("TMPDIR"); }

    QTemporaryDir dir;
    TRichTextPane pane;
    RecordingMessages messages;
    std::vector<QString> opened;
    // Records the paths the action asks to open instead of launching an editor.
    std::function<void(const QString&)> open = [this](const QString& p) { opened.push_back(p); };
};

TEST_F(ReportTest, EditWritesUtf16WithCrLfWhateverTheTypeAndOpensTheFile) {
    QString folder;
    AnswerFileDialog(dir.filePath(QStringLiteral("report")), QStringLiteral("RTF (*.rtf)"),
                     &folder);
    const QString saved = EditReport(pane, nullptr, messages, UiTexts{}, open);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath()); // starts in the temporary folder
    EXPECT_EQ(saved, dir.filePath(QStringLiteral("report.rtf")));
    // A BOM FF FE is followed by 21 UTF-16LE code units (8 + 8 + 5), giving 2 + 42 = 44 bytes. The
    // RTF filter chosen in the dialog changes neither the encoding nor the extension's contents.
    const QByteArray expected("\xFF\xFE"
                              "B\0a\0t\0t\0e\0r\0y\0 \0"
                              "1\0002\0.\0006\0 \0V\0\r\0\n\0"
                              "\x39\x06\x48\x06\x36\x06\r\0\n\0",
                              44);
    EXPECT_EQ(ReadAll(saved), expected);
    EXPECT_EQ(opened, std::vector<QString>{saved});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ReportTest, EditThatCannotWriteOpensNothingAndCancelDoesNothing) {
    // Writing fails because the subfolder does not exist, so no file is opened and the error names
    // the full path.
    const QString path = dir.filePath(QStringLiteral("missing/report.txt"));
    AnswerFileDialog(path);
    EXPECT_TRUE(EditReport(pane, nullptr, messages, UiTexts{}, open).isEmpty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(QString::fromStdU16String(messages.shown[0]),
              QStringLiteral("Cannot create file %1. No such file or directory").arg(path));
    EXPECT_TRUE(opened.empty());

    messages.shown.clear();
    AnswerFileDialog(QString());
    EXPECT_TRUE(EditReport(pane, nullptr, messages, UiTexts{}, open).isEmpty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ReportTest, ANameWithoutExtensionAsksBeforeReplacingItsTextFile) {
    const QString existing = dir.filePath(QStringLiteral("report.txt"));
    WriteAll(existing, "old");
    QString question;
    // The bare name "report" lands in the temporary folder because the dialog starts there. The
    // question must name the file with its .txt extension added.
    AnswerReplaceQuestion(QStringLiteral("report"), false, &question);
    EXPECT_TRUE(EditReport(pane, nullptr, messages, UiTexts{}, open).isEmpty());
    EXPECT_TRUE(question.contains(QStringLiteral("report.txt"))) << question.toStdString();
    EXPECT_EQ(ReadAll(existing), QByteArray("old"));
    EXPECT_TRUE(opened.empty());

    question.clear();
    AnswerReplaceQuestion(QStringLiteral("report"), true, &question);
    EXPECT_EQ(EditReport(pane, nullptr, messages, UiTexts{}, open), existing);
    EXPECT_TRUE(question.contains(QStringLiteral("report.txt"))) << question.toStdString();
    EXPECT_TRUE(ReadAll(existing).startsWith("\xFF\xFE"));
    EXPECT_EQ(opened, std::vector<QString>{existing});
}

TEST_F(ReportTest, PrintToPdfWithoutAPrinter) {
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // With no real printer, the dialog is steered to PDF output so the printed report can be read
    // back from disk.
    WhenModalDialogShows([&](QDialog* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        ASSERT_NE(print, nullptr);
        // "Print to File (PDF)", the last printer of the list (the only one on a machine
        // without printers), into the dialog's own file field.
        if (auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers")))
            printers->setCurrentIndex(printers->count() - 1);
        for (auto* edit : print->findChildren<QLineEdit*>())
            if (edit->objectName() == QLatin1String("filename"))
                edit->setText(pdf);
        print->accept();
    });
    PrintReport(pane, nullptr);
    const QByteArray bytes = ReadAll(pdf);
    // The job title is checked as UTF-16 big-endian with its FE FF mark inside the PDF's /Title
    // entry; the explicit length of 30 keeps the embedded NUL bytes in the pattern.
    EXPECT_TRUE(bytes.startsWith("%PDF")) << pdf.toStdString();
    // The job's title is the document's title in the PDF's information (UTF-16 big-endian).
    EXPECT_NE(bytes.indexOf(QByteArray("/Title (\xFE\xFF\0K\0e\0l\0v\0a\0n\0e\0 \0D\0T\0C)", 30)),
              -1);
}

} // namespace
