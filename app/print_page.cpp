/*
 * Builds the print page's controls on the main form, shifted down by dy, and adds each one to the
 * caller's controls list. PrintReception owns the report pane's text and the wave capture. This
 * page serves it as the IWaveView, which swaps chart and report, moves the track bar, shows the
 * sample count and switches the watchdog timer. The action buttons act on whichever of chart or
 * report is visible. The event filter keeps the track bar and the chart view in step, and it draws
 * the pressed look of the action captions.
 */
#include "app/print_page.h"

#include "app/form_look.h"
#include "app/form_main.h"
#include "app/layout_helpers.h"
#include "graphics/ui/skin_scroll_bars.h"
#include "reception/print_contrast.h"
#include "reception/ui/print_actions.h"
#include "reception/ui/rich_text_pane.h"
#include "reception/ui/wave_chart.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QUrl>

namespace {

struct Action {
    const char* button;
    const char* caption;
    const char* look; // "print" gives "png:btn_print_normal" and "png:btn_print_light"
    int left;
    int captionLeft;
    int captionWidth;
};

// Each entry ties an image button to its caption and picture name. The same index selects the
// entry in buttons_, captions_ and ShowPressedLook.
constexpr std::array<Action, 4> kActions = {{
    {"imgbtn_print", "Label_PrintPrint", "print", 28, 88, 57},
    {"imgbtn_clear", "Label_Clear", "clear", 180, 243, 49},
    {"imgbtn_copy", "Label_Copy", "copy", 332, 393, 57},
    {"imgbtn_edit", "Label_Edit", "edit", 484, 548, 49},
}};

const QColor kPressedCaption(0, 238, 88);

// The save button's picture: a small disk in the chart's colours.
QIcon SaveIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(230, 236, 245), 1));
    p.setBrush(QColor(38, 92, 156));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 236, 245));
    p.drawRect(QRectF(4, 2, 8, 4));     // the shutter
    p.drawRect(QRectF(3.5, 8.5, 9, 5)); // the label
    p.setBrush(QColor(38, 92, 156));
    p.drawRect(QRectF(9, 2.5, 2, 3));
    return QIcon(pixmap);
}

const char kTrackBarStyle[] = R"(
QSlider { background: transparent; }
QSlider::groove:horizontal { height: 6px; background: rgb(8, 49, 95); border-radius: 3px; }
QSlider::handle:horizontal { width: 50px; margin: -6px 0; background: rgb(38, 92, 156);
                             border: 1px solid rgb(120, 160, 210); border-radius: 4px; }
QSlider::handle:horizontal:hover { background: rgb(62, 128, 204); }
)";

} // namespace

TPrintPage::TPrintPage(TFormMain& form, int dy, std::vector<QWidget*>& controls)
    : QObject(&form), form_(form) {
    const QColor white(255, 255, 255);
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        buttons_[i] = Image(&form, kActions[i].button, kActions[i].left, dy, 140, 46, true);
        controls.push_back(buttons_[i]);
    }
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        // Captions sit 10 pixels below their buttons' top. The event filter catches their presses
        // to show the pressed look.
        captions_[i] = Caption(&form, kActions[i].caption, kActions[i].captionLeft, 10 + dy,
                               kActions[i].captionWidth, 25, 16, white);
        captions_[i]->setCursor(Qt::PointingHandCursor);
        captions_[i]->installEventFilter(this);
        controls.push_back(captions_[i]);
    }

    chart_ = Place<TWaveChart>(&form, "Chart1", 24, 64 + dy, 913, 417);
    auto* save = Place<QToolButton>(chart_, "Btn_SaveChart", 887, 3, 23, 22);
    save->setAutoRaise(true);
    save->setIcon(SaveIcon());
    save->setFocusPolicy(Qt::NoFocus); // form_access.cpp puts it in the Tab order
    connect(save, &QToolButton::clicked, this, &TPrintPage::Btn_SaveChartClick);
    trackBar_ = Place<QSlider>(chart_, "TrackBar_ChartLine", 48, 397, 863, 20);
    trackBar_->setOrientation(Qt::Horizontal);
    trackBar_->setTickPosition(QSlider::NoTicks);
    trackBar_->setFocusPolicy(Qt::NoFocus);
    // The range stays empty until SetTrackBarMax gives the chart's scroll length.
    trackBar_->setRange(0, 0);
    trackBar_->setStyleSheet(QString::fromLatin1(kTrackBarStyle));
    trackBar_->installEventFilter(this);
    // The keys move the thumb; the view follows as it does when the mouse lets the thumb go.
    connect(trackBar_, &QSlider::actionTriggered, this, [this] {
        // actionTriggered fires before the slider applies the action to its value, so the scroll
        // is queued to read the value after the move.
        QMetaObject::invokeMethod(
            this, [this] { reception_->Wave().ScrollWaveChart(trackBar_->value()); },
            Qt::QueuedConnection);
    });
    connect(chart_, &TWaveChart::clicked, this, &TPrintPage::Chart1Click);
    chart_->hide();
    controls.push_back(chart_);

    sampleStat_ = Place<QLabel>(&form, "StaticText_SampleStat", 44, 450 + dy, 73, 17);
    SetFontColor(sampleStat_, white);
    sampleStat_->setAttribute(Qt::WA_TranslucentBackground);
    controls.push_back(sampleStat_);

    richEdit_ = Place<TRichTextPane>(&form, "RichEdit", 18, 59 + dy, 921, 425);
    controls.push_back(richEdit_);

    // This must come after richEdit_ exists, because the reception writes into it. The chart's
    // model is taken from the reception only after the reception has been created.
    reception_ =
        std::make_unique<PrintReception>(form.State(), *richEdit_, static_cast<IWaveView&>(*this));
    chart_->SetModel(&reception_->Wave().Chart());
    open_ = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

TPrintPage::~TPrintPage() = default;

void TPrintPage::SetUpSkin() {
    richEdit_->setFrameShape(QFrame::NoFrame);
    QFont font = richEdit_->font();
    font.setPointSize(12);
    richEdit_->setFont(font);
    QPalette palette = richEdit_->palette();
    palette.setColor(QPalette::Base, ColourOf(kPrintPaneBackground));
    palette.setColor(QPalette::Text, ColourOf(kDefaultPrintColour));
    richEdit_->setPalette(palette);
    richEdit_->Clear(kDefaultPrintColour);
    richEdit_->SetPlaceholder(QString::fromStdU16String(form_.State().Ui.LabelPrintWaiting));
    ApplySkinScrollBars(richEdit_);

    WaveCapture& wave = reception_->Wave();
    // Uses the first character of the current locale's decimal point. For example, a German locale
    // gives ','.
    wave.SetDecimalSeparator(QLocale().decimalPoint().at(0).unicode());
    wave.SetupWaveChart();
}

// Print and Copy act on what the page shows: the chart while it is up, else the report.
void TPrintPage::Button_PrintClick() {
    if (ChartVisible())
        PrintChart(*chart_, &form_);
    else
        PrintReport(*richEdit_, &form_);
}

void TPrintPage::Button_ClearClick() {
    reception_->Clear();
}

void TPrintPage::Button_CopyClick() {
    if (ChartVisible())
        CopyChart(*chart_);
    else
        richEdit_->CopyAll();
}

void TPrintPage::Button_EditClick() {
    EditReport(*richEdit_, &form_, *form_.State().MessageBox, form_.State().Ui, open_);
}

void TPrintPage::Btn_SaveChartClick() {
    const MainState& state = form_.State();
    SaveChart(*chart_, reception_->Wave(), &form_, *state.MessageBox, state.Ui,
              state.Texts.MsgInfo6);
}

void TPrintPage::Chart1Click(double x, double y) {
    reception_->Wave().Chart1Click(x, y);
}

bool TPrintPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == trackBar_) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // Returning false lets the slider still handle the release, and the view scrolls to
            // the value the drag left.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                reception_->Wave().ScrollWaveChart(trackBar_->value());
            return false;
        case QEvent::Wheel:
            // The wheel moves the thumb; the view follows at once so that they agree.
            trackBar_->event(event);
            reception_->Wave().ScrollWaveChart(trackBar_->value());
            // The event is consumed so the slider does not move a second time for the same wheel
            // step.
            return true;
        default:
            return false;
        }
    }
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        if (watched != captions_[i])
            continue;
        // The caption still receives the event because the filter returns false afterwards.
        if (event->type() == QEvent::MouseButtonPress)
            ShowPressedLook(i, true);
        else if (event->type() == QEvent::MouseButtonRelease)
            ShowPressedLook(i, false);
    }
    return false;
}

void TPrintPage::ShowPressedLook(std::size_t action, bool pressed) {
    // For example, pressing the Clear caption (action 1) draws "png:btn_clear_light", and
    // releasing it draws "png:btn_clear_normal".
    const std::string name =
        std::string("png:btn_") + kActions[action].look + (pressed ? "_light" : "_normal");
    form_.DrawSkinImage(buttons_[action], name);
    QLabel* caption = captions_[action];
    // When pressed, the caption fills its background with the green palette colour. When released,
    // filling is turned off, so the skin shows through again even though the palette keeps the
    // green.
    caption->setAttribute(Qt::WA_NoSystemBackground, !pressed);
    caption->setAutoFillBackground(pressed);
    if (pressed) {
        QPalette palette = caption->palette();
        palette.setColor(QPalette::Window, kPressedCaption);
        caption->setPalette(palette);
    }
    caption->update();
}

bool TPrintPage::ChartVisible() const {
    // isHidden reflects only explicit hiding, so the answer does not depend on whether the main
    // window itself is shown.
    return !chart_->isHidden();
}

// Chart and report occupy the same area, so exactly one is shown. The sample count appears only
// with the chart.
void TPrintPage::ShowChart(bool on) {
    chart_->setVisible(on);
    richEdit_->setVisible(!on);
    sampleStat_->setVisible(on);
}

bool TPrintPage::WatchdogEnabled() const {
    return form_.TimerMonitorWaveRecv->isActive();
}

void TPrintPage::SetWatchdogEnabled(bool on) {
    SetTimerEnabled(form_.TimerMonitorWaveRecv, on);
}

void TPrintPage::SetTrackBarMax(int max) {
    trackBar_->setMaximum(max);
}

void TPrintPage::SetTrackBarPosition(int position) {
    trackBar_->setValue(position);
}

void TPrintPage::SetSampleStatCaption(const std::u16string& text) {
    sampleStat_->setText(QString::fromStdU16String(text));
    // Resizes the label to fit the new text.
    sampleStat_->adjustSize();
}

void TPrintPage::ChartChanged() {
    chart_->update();
}
