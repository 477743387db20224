// The window for the keyboard and screen readers: which controls Tab reaches and in what order,
// their names in the program's language, and which decorations and captions screen readers
// skip (the captions lying over buttons name those buttons instead).
#include "app/controls.h"
#include "app/form_main.h"
#include "app/qt_ports.h"
#include "content/ui/dtc_list_view.h"

#include <QAbstractSlider>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// A title button: reached by Tab, named for screen readers, ringed while it has the focus.
void SetUpTitleButton(QPushButton* button, const std::u16string& name) {
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(ToQString(name));
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton:focus { border: 2px solid rgb(255, 213, 74);"
                                         " border-radius: 4px; }"));
}

} // namespace

void TFormMain::SetUpKeyboardAndScreenReaders() {
    const UiTexts& texts = state_.Ui;
    SetUpTitleButton(Control<QPushButton>("SpeedButtonSetting"), texts.ButtonSettings);
    SetUpTitleButton(Control<QPushButton>("btn_minimize"), texts.ButtonMinimize);
    SetUpTitleButton(Control<QPushButton>("SpeedButton4"), texts.ButtonClose);

    // Pictures that act as buttons take the name of the caption over them.
    struct Named {
        const char* control;
        const char* caption;
    };
    const Named pressables[] = {
        {"TabImgBtn0", "Label_InternetUpgrade"}, {"TabImgBtn1", "Label_Print"},
        {"TabImgBtn2", "Label_DtcLookup"},       {"Button_InternetUpdate", "Label_CheckUpdate"},
        {"imgbtn_print", "Label_PrintPrint"},    {"imgbtn_clear", "Label_Clear"},
        {"imgbtn_copy", "Label_Copy"},           {"imgbtn_edit", "Label_Edit"},
    };
    for (const Named& named : pressables) {
        auto* control = Control<TClickLabel>(named.control);
        auto* caption = Control<QLabel>(named.caption);
        MakeKeyboardReachable(control);
        control->setAccessibleName(caption->text());
        HideFromScreenReaders(caption);
    }
    for (int i = 0; i < 3; ++i) {
        tabImages_[i]->SetPageTab(true);
        tabImages_[i]->SetCurrent(i == state_.CurrentTab);
    }
    for (const char* decoration : {"Image_bak1", "imgframe_dtclookup", "Image1"})
        HideFromScreenReaders(Control(decoration));

    Control("ProgressBar10")->setAccessibleName(ToQString(texts.GaugeName));
    Control("RichEdit")->setAccessibleName(ToQString(texts.ReportName));
    auto* save = Control<QToolButton>("Btn_SaveChart");
    save->setFocusPolicy(Qt::TabFocus);
    save->setAccessibleName(ToQString(texts.ChartSaveTitle));
    save->setToolTip(ToQString(texts.ChartSaveTitle));
    auto* slider = Control<QAbstractSlider>("TrackBar_ChartLine");
    slider->setFocusPolicy(Qt::TabFocus);
    slider->setAccessibleName(ToQString(texts.ChartSlider));
    accessSetUp_ = true;
    NameLaterParts();
    ApplyTabOrder();
}

void TFormMain::NameLaterParts() {
    const UiTexts& texts = state_.Ui;
    if (dtcList_ != nullptr) {
        dtcSearch_->setAccessibleName(ToQString(texts.DtcSearchName));
        dtcList_->setAccessibleName(Control<QLabel>("Label_DtcLookup")->text());
    }
    if (manualList_ != nullptr)
        manualList_->setAccessibleName(ToQString(texts.LabelManual));
    if (localUpgradePage_)
        for (int row = 1; row <= 3; ++row)
            Control(("ProgressBar" + std::to_string(row)).c_str())
                ->setAccessibleName(ToQString(texts.GaugeName));
}

void TFormMain::ApplyTabOrder() {
    // Hidden controls are passed over; the Local Upgrade page's join when it is built.
    const char* order[] = {
        "TabImgBtn0",
        "TabImgBtn1",
        "TabImgBtn2",
        // Internet Upgrade
        "Button_InternetUpdate",
        // Print
        "imgbtn_print",
        "imgbtn_clear",
        "imgbtn_copy",
        "imgbtn_edit",
        "RichEdit",
        "Btn_SaveChart",
        "TrackBar_ChartLine",
        // DTC Lookup
        "EditSearch",
        "DTCLookupList",
        // Manual
        "ManualListBox",
        // Local Upgrade
        "Button_UpgradeSelect1",
        "Button_LocalUpgrade1",
        "Button_UpgradeSelect2",
        "Button_LocalUpgrade2",
        "Button_UpgradeSelect3",
        "Button_LocalUpgrade3",
        "Button_QueryVersion",
        "Button_QueryID",
        "Button_SetID",
        "SpeedButtonSetting",
        "btn_minimize",
        "SpeedButton4",
    };
    QWidget* previous = nullptr;
    for (const char* name : order) {
        QWidget* control = findChild<QWidget*>(QString::fromLatin1(name));
        if (control == nullptr)
            continue;
        if (previous != nullptr)
            setTabOrder(previous, control);
        previous = control;
    }
}
