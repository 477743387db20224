/*
 * Builds the Local Upgrade page's controls on the given sheet and routes their clicks to the
 * upgrade workflows. Each control gets a layout name, and later code finds it again by that name.
 * The three burn rows share one layout and differ only by the number at the end of each name. The
 * tool buttons are driven by a table. Row clicks go to LocalBurn, and tool clicks go to the owned
 * DeviceTools. The file dialog sits behind a replaceable function, so the row selection can run
 * without a window.
 */
#include "app/local_upgrade_page.h"

#include "app/controls.h"
#include "app/form_look.h"
#include "app/layout_helpers.h"
#include "app/qt_ports.h"
#include "core/main_state.h"
#include "core/ui_texts.h"
#include "platform/paths.h"
#include "upgrade/local_upgrade.h"
#include "upgrade/ui/input_string.h"

#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Pointers to UiTexts members, one per burn row, indexed by row - 1. SetTexts gives row 1 its
// caption from the first entry, and so on; reordering them moves the captions between rows.
constexpr std::u16string UiTexts::*kRowCaptions[] = {&UiTexts::LocalRowRom, &UiTexts::LocalRowFlash,
                                                     &UiTexts::LocalRowLogo};

// Rows and buttons in page coordinates; the page begins at the top edge of the content frame.
constexpr int kRowLeft = 56;
// A row's top is kRowTop + (row - 1) * kRowPitch, so the rows start at 78, 194 and 310. With
// kRowHeight 100, each group box leaves a 16-pixel gap before the next.
constexpr int kRowTop = 78;
constexpr int kRowPitch = 116;
constexpr int kRowWidth = 620;
constexpr int kRowHeight = 100;
constexpr int kToolLeft = 716;
constexpr int kToolWidth = 188;

// Converts the QString name to Latin-1 for the global Place, so callers can pass names built with
// Numbered.
template <class T>
T* Place(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    return ::Place<T>(parent, name.toLatin1().constData(), left, top, width, height);
}

// Appends the row number to a base name; for example, Numbered("GroupBox", 2) gives "GroupBox2".
QString Numbered(const char* name, int row) {
    return QString::fromLatin1(name) + QString::number(row);
}

// Light text and flat blue controls, so the page sits on the dark skin like the others.
const char* const kPageStyle = R"(
QGroupBox {
    color: white; border: 1px solid rgba(120, 165, 225, 110); border-radius: 8px;
    margin-top: 12px; background: rgba(10, 35, 75, 120);
}
QGroupBox::title { subcontrol-origin: margin; left: 14px; padding: 0 6px; }
QLabel { color: white; }
QLineEdit {
    color: white; background: rgb(26, 81, 146); border: 1px solid rgb(55, 105, 170);
    border-radius: 4px; padding: 0 6px;
}
QPushButton {
    color: white; border: 1px solid rgb(70, 125, 195); border-radius: 6px; padding: 0 10px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(48, 105, 178),
                                stop:1 rgb(30, 74, 135));
}
QPushButton:hover { background: rgb(58, 122, 204); }
QPushButton:pressed { background: rgb(24, 60, 112); }
QPushButton:disabled {
    color: rgba(255, 255, 255, 95); border-color: rgb(40, 70, 112); background: rgb(22, 50, 92);
}
)";

// Returns an empty string when the dialog is cancelled or returns no selection. ExistingFile mode
// means only a file that already exists can be accepted.
QString ChooseFileWithDialog(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter); // splits Qt's ";;" list itself
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// ownInput_ must be built before tools_, which holds a reference to it. Members are initialised in
// their declaration order, where ownInput_ comes before tools_, so reordering those fields would
// hand DeviceTools a reference to an object not yet built.
LocalUpgradePage::LocalUpgradePage(QWidget* sheet, MainState& state, IUpgradeWindow& window)
    : sheet_(sheet), state_(state), window_(window),
      ownInput_(std::make_unique<QtInputBox>(sheet->window())),
      tools_(std::make_unique<DeviceTools>(state, window, *ownInput_)),
      chooseFile_(ChooseFileWithDialog) {
    CreateControls();
}

LocalUpgradePage::~LocalUpgradePage() = default;

void LocalUpgradePage::CreateControls() {
    // The window draws the page's picture with the skin.
    Place<TImageControl>(sheet_, QStringLiteral("Image_LocalUpgrade"), 24, 8, 50, 50);
    auto* title = Place<QLabel>(sheet_, QStringLiteral("Label_LocalUpgrade"), 81, 18, 400, 31);
    title->setFont(PixelFont(24));

    for (int row = 1; row <= 3; ++row) {
        const int top = kRowTop + (row - 1) * kRowPitch;
        auto* group = Place<QGroupBox>(sheet_, Numbered("GroupBox", row), kRowLeft, top, kRowWidth,
                                       kRowHeight);
        group->setFont(PixelFont(16));
        auto* edit = Place<QLineEdit>(group, Numbered("Edit_UpgradePath", row), 16, 30, 304, 30);
        edit->setReadOnly(true);
        edit->setFont(PixelFont(15));
        auto* select =
            Place<QPushButton>(group, Numbered("Button_UpgradeSelect", row), 330, 30, 130, 30);
        auto* update =
            Place<QPushButton>(group, Numbered("Button_LocalUpgrade", row), 470, 30, 132, 30);
        for (QPushButton* button : {select, update})
            button->setFont(PixelFont(15));
        // The gauge takes the edit's place while the row burns.
        auto* gauge = Place<TGauge>(group, Numbered("ProgressBar", row), 0, 0, 0, 0);
        // The gauge and the edit share the group as parent, so copying the edit's geometry puts
        // the gauge exactly over it.
        gauge->setGeometry(edit->geometry());
        gauge->SetBackColor(QColor(8, 49, 95));
        gauge->SetFillColor(QColor(0, 239, 96));
        gauge->hide();
        auto* status = Place<QLabel>(group, Numbered("Label_UpdateStatus", row), 16, 66, 586, 24);
        status->setFont(PixelFont(15));
        status->hide();

        connect(select, &QPushButton::clicked, this,
                [this, row] { Button_UpgradeSelectClick(row); });
        connect(update, &QPushButton::clicked, this,
                [this, row] { Button_LocalUpgradeClick(row); });
    }

    struct Tool {
        const char* name;
        void (LocalUpgradePage::*handler)();
    };
    const Tool tools[] = {
        {"Button_QueryVersion", &LocalUpgradePage::Button_QueryVersionClick},
        {"Button_QueryID", &LocalUpgradePage::Button_QueryIDClick},
        {"Button_SetID", &LocalUpgradePage::Button_SetIDClick},
        {"Button3", &LocalUpgradePage::Button3Click},
    };
    // Tool buttons start 12 pixels below the first row and step down by 56. The four buttons land
    // at tops 90, 146, 202 and 258, each 40 high.
    int top = kRowTop + 12;
    for (const Tool& tool : tools) {
        auto* button = Place<QPushButton>(sheet_, QString::fromLatin1(tool.name), kToolLeft, top,
                                          kToolWidth, 40);
        button->setFont(PixelFont(16));
        connect(button, &QPushButton::clicked, this, tool.handler);
        top += 56;
    }
    // The test hook never shows, and screen readers never see it.
    Button("Button3")->setText(QStringLiteral("Button3"));
    Button("Button3")->hide();
    Button("Button3")->setFocusPolicy(Qt::NoFocus);
    // The style sheet last: set first, every control placed and every font set after it would
    // be styled again (several milliseconds of start-up).
    sheet_->setStyleSheet(QString::fromLatin1(kPageStyle));
    // Fills every caption once from a default-constructed UiTexts. This way each lookup in
    // SetTexts has run and every font has been fitted before any later call supplies other texts.
    SetTexts(UiTexts{});
}

void LocalUpgradePage::SetTexts(const UiTexts& texts) {
    // Every findChild below dereferences its result directly, so each name used here must match
    // one created in CreateControls.
    const auto text = [](const std::u16string& t) { return QString::fromStdU16String(t); };
    sheet_->findChild<QLabel*>(QStringLiteral("Label_LocalUpgrade"))
        ->setText(text(texts.LabelLocalUpgrade));
    for (int row = 1; row <= 3; ++row) {
        sheet_->findChild<QGroupBox*>(Numbered("GroupBox", row))
            ->setTitle(text(texts.*kRowCaptions[row - 1]));
        sheet_->findChild<QPushButton*>(Numbered("Button_UpgradeSelect", row))
            ->setText(text(texts.ButtonSelectFile));
        sheet_->findChild<QPushButton*>(Numbered("Button_LocalUpgrade", row))
            ->setText(text(texts.ButtonUpdate));
        sheet_->findChild<QLabel*>(Numbered("Label_UpdateStatus", row))
            ->setText(text(texts.LabelUpgrading));
    }
    Button("Button_QueryVersion")->setText(text(texts.ButtonQueryVersion));
    Button("Button_QueryID")->setText(text(texts.ButtonQueryId));
    Button("Button_SetID")->setText(text(texts.ButtonSetId));
    // A caption longer than its button takes a smaller font rather than losing its ends.
    for (QPushButton* button : sheet_->findChildren<QPushButton*>()) {
        QFont font = button->font();
        // Shrinks the font one pixel at a time until the caption fits in the button's width minus
        // 22, or the size reaches 10. For a 130-pixel button the text must fit in 108 pixels.
        while (font.pixelSize() > 10 &&
               QFontMetrics(font).horizontalAdvance(button->text()) > button->width() - 22)
            font.setPixelSize(font.pixelSize() - 1);
        button->setFont(font);
    }
}

// findChild searches recursively, so it finds the edit inside its group box even though the group,
// not the sheet, is the edit's parent.
QLineEdit* LocalUpgradePage::PathEdit(int row) const {
    return sheet_->findChild<QLineEdit*>(Numbered("Edit_UpgradePath", row));
}

QPushButton* LocalUpgradePage::Button(const char* name) const {
    return sheet_->findChild<QPushButton*>(QString::fromLatin1(name));
}

void LocalUpgradePage::Button_UpgradeSelectClick(int row) {
    const QString file = chooseFile_(sheet_->window(),
                                     QString::fromStdU16String(LocalRowFileFilter(row, state_.Ui)));
    // An empty result means the dialog was cancelled, so the row keeps any path chosen before.
    if (!file.isEmpty())
        PathEdit(row)->setText(file);
}

void LocalUpgradePage::Button_LocalUpgradeClick(int row) {
    // encodeName converts the path to the local file-system encoding, so LocalBurn receives the
    // bytes the operating system expects for this file name.
    const std::string path = QFile::encodeName(PathEdit(row)->text()).toStdString();
    LocalBurn(state_, window_, row, path);
}

// Each tool takes the busy state and the port itself while it waits for the ScanTool.
void LocalUpgradePage::Button_QueryVersionClick() {
    tools_->QueryVersion();
}

void LocalUpgradePage::Button_QueryIDClick() {
    tools_->QueryId();
}

void LocalUpgradePage::Button_SetIDClick() {
    tools_->SetId();
}

void LocalUpgradePage::Button3Click() {
    // The test image is always the file test.fls, taken from the executable's directory.
    tools_->TestBurn(platform::ExecutableDir() + "test.fls");
}
