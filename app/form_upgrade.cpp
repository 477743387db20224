// The window's side of the firmware upgrade: the connectivity indicator's controls and timers,
// the Local Upgrade page, and the captions on the check button and the third tab.
#include "app/controls.h"
#include "app/form_language_view.h"
#include "app/form_look.h"
#include "app/form_main.h"
#include "app/local_upgrade_page.h"
#include "app/qt_ports.h"
#include "device/sync_uart.h"
#include "i18n/language_loader.h"
#include "upgrade/internet_indicator.h"
#include "upgrade/upgrade_window.h"

#include <QLabel>

#include <algorithm>

namespace {

// The check button's caption keeps clear of the symbol at its left end.
constexpr int kCheckButtonTextLeft = 49;
constexpr int kCheckButtonTextRight = 195;
// The indicator plate's rounded ends.
constexpr int kPlateMargin = 10;
// The third tab's symbol takes its left part; the caption centres over the rest.
constexpr int kTabTextLeft = 84;
constexpr int kTabTextRight = 296;
constexpr int kTabCaptionHeight = 27; // one height for the three, so they centre alike

QRect Between(const QRect& plate, int left, int right) {
    return QRect(plate.left() + left, plate.top(), right - left + 1, plate.height());
}

class FormUpgradeWindow final : public IUpgradeWindow {
public:
    explicit FormUpgradeWindow(TFormMain& form) : form_(form) {}
    void SetUpgradeBusy(int mode) override { form_.SetUpgradeBusy(mode); }
    void CheckConnection() override { form_.CheckConnection(); }
    void SetStatusText(const std::u16string& text) override {
        form_.Control<QLabel>("Label_Status")->setText(ToQString(text));
    }
    void SetUartPrintReadTimerEnabled(bool enabled) override {
        SetTimerEnabled(form_.UartPrintReadTimer, enabled);
    }
    void SetUartReadDebugTimerEnabled(bool enabled) override {
        SetTimerEnabled(form_.UartReadDebugTimer, enabled);
    }
    void UseRowProgress(int row) override { form_.ChooseProgressPair(row); }
    void ShowDeviceInfo(const std::u16string& text) override {
        form_.Control<QLabel>("Label_DeviceInfo")->setText(ToQString(text));
    }

private:
    TFormMain& form_;
};

class FormIndicatorView final : public IInternetIndicatorView {
public:
    explicit FormIndicatorView(TFormMain& form) : form_(form) {}
    void DrawStatusPlate(const std::string& image) override {
        form_.DrawSkinImage(form_.Control<QLabel>("img_internet_status_text"), image);
    }
    void DrawStatusIcon(const std::string& image) override {
        form_.DrawSkinImage(form_.Control<QLabel>("img_internet_status_icon"), image);
    }
    void ShowStateCaption(const std::u16string& text, bool connected) override {
        auto* label = form_.Control<QLabel>("Label_InternetConnected");
        label->setText(ToQString(text));
        // The language's anchor first; then the caption is kept on its plate.
        FormLanguageView view(&form_, [](const QWidget*) { return 0; });
        PlaceInternetStateLabel(view, form_.State().LanguageNumber, connected);
        const QRect plate = form_.Control("img_internet_status_text")->geometry();
        FitCaptionOnPlate(label, plate, plate.adjusted(kPlateMargin, 0, -kPlateMargin, 0));
    }
    void SetCheckInterval(int milliseconds) override {
        form_.TimerCheckInternet->setInterval(milliseconds);
    }
    void SetAnimatorEnabled(bool enabled) override {
        SetTimerEnabled(form_.TimerAnimator, enabled);
    }

private:
    TFormMain& form_;
};

} // namespace

void TFormMain::CreateUpgradeParts(int dy) {
    upgradeWindow_ = std::make_unique<FormUpgradeWindow>(*this);
    indicatorView_ = std::make_unique<FormIndicatorView>(*this);
    indicator_ = std::make_unique<InternetIndicator>(state_, *indicatorView_);

    auto* sheet = new QWidget(this);
    sheet->setObjectName(QStringLiteral("TabSheet_LocalUpgrade"));
    sheet->setGeometry(0, dy, 960, 496);
    sheet->hide();
    tabPageControls_[kPageLocalUpgrade] = {sheet};
}

void TFormMain::BuildLocalUpgradePage() {
    auto* sheet = findChild<QWidget*>(QStringLiteral("TabSheet_LocalUpgrade"));
    localUpgradePage_ = std::make_unique<LocalUpgradePage>(sheet, state_, *upgradeWindow_);
    for (int row = 1; row <= 3; ++row) {
        const QString name = QStringLiteral("Label_UpdateStatus%1").arg(row);
        statusLabels_[row - 1] = std::make_unique<QtStatusLabel>(findChild<QLabel*>(name));
    }
    // What the rest of the window got already, the page gets now (its captions are fitted with
    // the other hidden pages').
    if (textsLoaded_)
        localUpgradePage_->SetTexts(state_.Ui);
    if (skinApplied_)
        DrawSkinImage(findChild<QLabel*>(QStringLiteral("Image_LocalUpgrade")), "jpg:image_bak1");
    ApplyLocalRowsBusy(state_.Uart && state_.Uart->Active() && state_.BusyMode == 0);
}

void TFormMain::FitButtonCaptions() {
    const QRect check = Control("Button_InternetUpdate")->geometry();
    FitCaptionOnPlate(Control<QLabel>("Label_CheckUpdate"), check,
                      Between(check, kCheckButtonTextLeft, kCheckButtonTextRight));
    // The three tab captions: each on one line right of its tab's symbol, centred on the tab
    // clear of the current tab's underline, and all of one size so they share one baseline.
    const char* captions[] = {"Label_InternetUpgrade", "Label_Print", "Label_DtcLookup"};
    int smallest = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i) {
            auto* label = Control<QLabel>(captions[i]);
            label->setWordWrap(false);
            label->setAlignment(Qt::AlignCenter);
            // One face for the three, the language's face of the first (Chinese: one role,
            // one face).
            if (i > 0) {
                QFont font = label->font();
                font.setFamilies(Control("Label_InternetUpgrade")->font().families());
                font.setFamily(Control("Label_InternetUpgrade")->font().family());
                label->setFont(font);
            }
            const QRect tab = tabImages_[i]->geometry();
            label->setGeometry(tab.left() + kTabTextLeft, label->y(),
                               kTabTextRight - kTabTextLeft + 1, kTabCaptionHeight);
            if (pass == 1)
                label->setProperty("layoutPixels", smallest);
            FitCaptionOnPlate(label, tab, Between(tab, kTabTextLeft, kTabTextRight));
            const int pixels = label->font().pixelSize();
            smallest = i == 0 ? pixels : std::min(smallest, pixels);
        }
    }
}

void TFormMain::ShowInternetState(bool connected) {
    indicator_->ShowInternetState(connected);
}

void TFormMain::TimerCheckInternetTimer() {
    indicator_->TimerCheckInternetTimer();
}

void TFormMain::TimerAnimatorTimer() {
    indicator_->AnimateInternetIcon();
}
