#include "reception/ui/print_actions.h"

#include "core/ports.h"
#include "core/ui_texts.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "reception/ui/rich_text_pane.h"
#include "reception/ui/wave_chart.h"
#include "reception/wave_capture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <cstdio>

namespace {

// The extension of a filter such as "PNG image (*.png)", without the dot.
QString ExtensionOf(const QString& filter) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A save dialog that gives a name typed without extension the chosen type's before it looks
// for an existing file, so that its question about replacing one covers the name written.
class SaveFileDialog final : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, const QString& title, const QString& folder,
                   const QStringList& filters)
        : QFileDialog(parent, title, folder) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setNameFilters(filters);
        setDefaultSuffix(ExtensionOf(filters.value(0)));
        connect(this, &QFileDialog::filterSelected, this,
                [this](const QString& filter) { setDefaultSuffix(ExtensionOf(filter)); });
    }

protected:
    void accept() override {
        // The type may also have been chosen without the signal (selectNameFilter).
        setDefaultSuffix(ExtensionOf(selectedNameFilter()));
        QFileDialog::accept();
    }
};

// Runs a save dialog; the file it confirmed, or empty.
QString AskSaveFile(QWidget* parent, const QString& title, const QString& folder,
                    const QStringList& filters) {
    SaveFileDialog dialog(parent, title, folder, filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Writes the file whole or not at all; tells the user when it cannot.
bool WriteFile(const QString& path, const QByteArray& bytes, IMessageBox& messages) {
    const std::string name = path.toStdString();
    const int error = platform::WriteFileAtomically(name, bytes.constData(),
                                                    static_cast<std::size_t>(bytes.size()));
    if (error == 0)
        return true;
    messages.ShowTextMessage(
        QString::fromStdString(platform::CannotCreateFileText(name, error)).toStdU16String());
    return false;
}

} // namespace

namespace {

QString Filter(const std::u16string& name, const char* pattern) {
    return QString::fromStdU16String(name) + QStringLiteral(" (") + QLatin1String(pattern) +
           QLatin1Char(')');
}

} // namespace

QStringList ReportFileFilters(const UiTexts& texts) {
    return {Filter(texts.FileTypeText, "*.txt"), Filter(texts.FileTypeWord, "*.doc"),
            Filter(texts.FileTypeRtf, "*.rtf")};
}

QStringList ChartFileFilters(const UiTexts& texts) {
    return {Filter(texts.FileTypeBitmap, "*.bmp"), Filter(texts.FileTypePng, "*.png"),
            Filter(texts.FileTypeCsv, "*.csv")};
}

void PrintReport(TRichTextPane& pane, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromLatin1(kPrintDocumentTitle));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    pane.Print(&printer);
}

QString EditReport(TRichTextPane& pane, QWidget* parent, IMessageBox& messages,
                   const UiTexts& texts, const std::function<void(const QString&)>& open) {
    std::string folder = platform::TempDir();
    if (folder.empty())
        folder = QDir::homePath().toStdString();
    const QString path =
        AskSaveFile(parent, QString(), QString::fromStdString(folder), ReportFileFilters(texts));
    if (path.isEmpty() || !WriteFile(path, pane.Utf16Text(), messages))
        return {};
    if (QFileInfo::exists(path) && open)
        open(path);
    return path;
}

ChartFileFormat ChartFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return ChartFileFormat::Png;
    if (suffix == QLatin1String("csv"))
        return ChartFileFormat::Csv;
    return ChartFileFormat::Bmp;
}

QByteArray ChartFileBytes(ChartFileFormat format, const TWaveChart& chart,
                          const WaveCapture& capture) {
    QByteArray bytes;
    if (format == ChartFileFormat::Csv) {
        std::string csv;
        capture.AppendSamplesCsv(csv);
        return QByteArray::fromStdString(csv);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    chart.RenderImage().save(&buffer, format == ChartFileFormat::Png ? "PNG" : "BMP");
    return bytes;
}

QString SaveChart(const TWaveChart& chart, const WaveCapture& capture, QWidget* parent,
                  IMessageBox& messages, const UiTexts& texts, const std::u16string& savedText) {
    const QString path = AskSaveFile(parent, QString::fromStdU16String(texts.ChartSaveTitle),
                                     QString(), ChartFileFilters(texts));
    if (path.isEmpty())
        return {};
    if (!WriteFile(path, ChartFileBytes(ChartFormatOf(path), chart, capture), messages))
        return {};
    messages.ShowTextMessage(savedText);
    return path;
}

void PrintChart(const TWaveChart& chart, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromLatin1(kPrintDocumentTitle));
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Drawn at the chart's own size for its fonts and lines, then scaled onto the page whole.
    const QImage picture = chart.RenderImage(TWaveChart::Look::Paper);
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    QSize size = picture.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    painter.setWindow(picture.rect());
    painter.drawImage(0, 0, picture);
}

void CopyChart(const TWaveChart& chart) {
    QApplication::clipboard()->setImage(chart.RenderImage(TWaveChart::Look::Screen));
}
