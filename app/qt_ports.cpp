#include "app/qt_ports.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

void QtMessagePump::PumpMessages() {
    if (lastRun_.isValid() && lastRun_.nsecsElapsed() < kIntervalUs * 1000)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastRun_.start();
}

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    // Every paint covers the whole gauge: nothing beneath it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMax(int max) {
    const int before = FilledWidth();
    max_ = std::max(max, 0);
    position_ = std::clamp(position_, 0, max_);
    if (FilledWidth() != before)
        Redraw();
    ValueChanged();
}

void TGauge::SetPosition(int position) {
    position = std::clamp(position, 0, max_);
    if (position == position_)
        return;
    const int before = FilledWidth();
    position_ = position;
    if (FilledWidth() != before)
        Redraw();
    ValueChanged();
}

void TGauge::SetCaption(const std::u16string& caption) {
    const QString text = ToQString(caption);
    if (text == caption_)
        return;
    caption_ = text;
    update();
    emit captionChanged(caption_);
}

int TGauge::Percent() const {
    if (max_ <= 0)
        return 0;
    return static_cast<int>(100LL * position_ / max_);
}

QString TGauge::ShownText() const {
    if (position_ <= 0)
        return {};
    const QString percent = QStringLiteral("%1%").arg(Percent());
    return caption_.isEmpty() ? percent : caption_ + QStringLiteral("  ") + percent;
}

// Screen readers hear of a whole percent more, not of every block.
void TGauge::ValueChanged() {
    const int percent = Percent();
    if (percent == shownPercent_)
        return;
    if (shownPercent_ >= 0 || percent > 0)
        Redraw();
    shownPercent_ = percent;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, position_);
        QAccessible::updateAccessibility(&event);
    }
}

int TGauge::FilledWidth() const {
    if (max_ <= 0 || position_ <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(width()) * position_ /
                            static_cast<long long>(max_));
}

void TGauge::Redraw() {
    if (redrawPending_)
        return;
    const qint64 since = lastRedraw_.isValid() ? lastRedraw_.elapsed() : kFrameMs;
    if (since >= kFrameMs) {
        lastRedraw_.start();
        update();
        return;
    }
    // Too soon after the last picture: one more comes when the frame is over, showing the
    // value of that moment.
    redrawPending_ = true;
    QTimer::singleShot(static_cast<int>(kFrameMs - since), this, [this] {
        redrawPending_ = false;
        lastRedraw_.start();
        update();
    });
}

void TGauge::SetBackColor(const QColor& color) {
    back_ = color;
    update();
}

void TGauge::SetFillColor(const QColor& color) {
    fill_ = color;
    update();
}

const QGlyphRun* TGauge::PlainRun(const QString& text, const QFont& font) {
    if (!runFont_.isValid() || runFontOf_ != font) {
        runFont_ = QRawFont::fromFont(font);
        runFontOf_ = font;
    }
    if (!runFont_.isValid())
        return nullptr;
    for (const QChar c : text) {
        if (!runFont_.supportsCharacter(c))
            return nullptr;
    }
    const QList<quint32> glyphs = runFont_.glyphIndexesForString(text);
    const QList<QPointF> advances = runFont_.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    qreal x = 0;
    for (const QPointF& advance : advances) {
        positions.push_back(QPointF(x, 0));
        x += advance.x();
    }
    run_.setRawFont(runFont_);
    run_.setGlyphIndexes(glyphs);
    run_.setPositions(positions);
    runWidth_ = x;
    return &run_;
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int filled = FilledWidth();
    if (filled > 0)
        painter.fillRect(QRect(0, 0, filled, height()), fill_);
    if (filled < width())
        painter.fillRect(QRect(filled, 0, width() - filled, height()), back_);
    const QString text = ShownText();
    if (text.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(std::clamp(height() * 2 / 5, 11, 18));
    font.setBold(true);
    painter.setFont(font);
    // A burn repaints the gauge many times a second with a new percentage each time: text the
    // font holds every letter of is drawn as a plain row of glyphs, without shaping it anew.
    const QGlyphRun* run = PlainRun(text, font);
    const auto draw = [&] {
        if (run == nullptr) {
            painter.drawText(rect(), Qt::AlignCenter, text);
            return;
        }
        // Centred as drawText centres a line: its ascent and descent in the middle.
        const qreal ascent = runFont_.ascent();
        painter.drawGlyphRun(
            QPointF(std::round((width() - runWidth_) / 2),
                    std::round((height() - ascent - runFont_.descent()) / 2 + ascent)),
            *run);
    };
    // White on the dark part, dark on the fill: the text reads across both.
    painter.setPen(Qt::white);
    painter.setClipRect(QRect(filled, 0, width() - filled, height()));
    draw();
    painter.setPen(QColor(8, 40, 24));
    painter.setClipRect(QRect(0, 0, filled, height()));
    draw();
}

void QtStatusLabel::SetCaption(const std::u16string& text) {
    label_->setText(ToQString(text));
}

std::u16string QtStatusLabel::Caption() const {
    return ToU16(label_->text());
}

void QtMessageBox::ShowTextMessage(const std::u16string& text) {
    ShowCaptionedMessage(ToU16(QCoreApplication::applicationName()), text);
}

void QtMessageBox::ShowCaptionedMessage(const std::u16string& caption, const std::u16string& text) {
    QMessageBox box(parent_);
    box.setWindowTitle(ToQString(caption));
    // The text is shown as it stands, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    // The user can copy a message: a command to paste into a terminal, a text for a request
    // for help.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}
