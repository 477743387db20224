/*
 * Implements the clickable label and the image control on top of QLabel. TClickLabel emits clicked
 * after a left press and release inside it, on Press while enabled, and on keys that PressByKey
 * accepts. It announces changes of its current flag to screen readers, and it rings its focus only
 * when RingForFocusReason accepts the focus reason. TImageControl paints its pixmap itself, with
 * one key colour made transparent, and caches that picture against the pixmap's cache key and the
 * transparent flag.
 */
#include "app/controls.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {}

void TClickLabel::Press() {
    if (isEnabled())
        emit clicked();
}

QAccessible::Role TClickLabel::PressRole() const {
    return pageTab_ ? QAccessible::PageTab : QAccessible::Button;
}

// Only a real change sends an event, and that event marks just the selected flag as changed.
void TClickLabel::SetCurrent(bool current) {
    if (current == current_)
        return;
    current_ = current;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TClickLabel::keyPressEvent(QKeyEvent* event) {
    // Keys go to QLabel when the label cannot take focus or when PressByKey does not handle them.
    if (focusPolicy() == Qt::NoFocus || !PressByKey(*this, event))
        QLabel::keyPressEvent(event);
}

void TClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus() && ring_) {
        QPainter painter(this);
        DrawFocusRing(painter, rect());
    }
}

void TClickLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    // The ring choice is made on focus-in and kept; focus-out only repaints, and hasFocus then
    // hides the ring.
    ring_ = RingForFocusReason(event->reason());
    update();
}

void TClickLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Both press and release must use the left button, and the release must land inside the
    // rectangle; releasing outside emits nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

TImageControl::TImageControl(QWidget* parent) : TClickLabel(parent) {}

void TImageControl::SetTransparent(bool transparent) {
    transparent_ = transparent;
    // Zeroing cachedKey_ makes the next ShownPicture miss the cache and rebuild.
    cachedKey_ = 0;
    update();
}

void TImageControl::SetTransparentColor(QRgb color) {
    fixedKey_ = true;
    // Alpha is forced to 255, so only opaque pixels of that colour match.
    key_ = qRgb(qRed(color), qGreen(color), qBlue(color));
    cachedKey_ = 0;
    update();
}

QImage TImageControl::ShownPicture() const {
    const QPixmap shown = pixmap();
    if (shown.isNull())
        return {};
    if (shown.cacheKey() == cachedKey_ && cachedTransparent_ == transparent_)
        return cached_;
    QImage picture = shown.toImage().convertToFormat(QImage::Format_ARGB32);
    if (transparent_) {
        // Without a set colour, the key is the bottom-left pixel, read again on each rebuild.
        const QRgb key = fixedKey_ ? key_ : picture.pixel(0, picture.height() - 1);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if (row[x] == key)
                    row[x] = 0;
        }
    }
    cachedKey_ = shown.cacheKey();
    cachedTransparent_ = transparent_;
    cached_ = picture;
    return cached_;
}

void TImageControl::paintEvent(QPaintEvent*) {
    const QImage picture = ShownPicture();
    QPainter painter(this);
    if (!picture.isNull()) {
        if (isEnabled()) {
            painter.drawImage(0, 0, picture);
        } else {
            // Grey and faint: the skin shows through, so the control reads as out of use.
            QImage grey = picture;
            for (int y = 0; y < grey.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
                for (int x = 0; x < grey.width(); ++x) {
                    // Each pixel keeps its alpha, so keyed-out pixels stay transparent, and gets
                    // its grey value in all three channels.
                    const int g = qGray(row[x]);
                    row[x] = qRgba(g, g, g, qAlpha(row[x]));
                }
            }
            painter.setOpacity(0.45);
            painter.drawImage(0, 0, grey);
            // Opacity is restored so the focus ring below is drawn at full strength.
            painter.setOpacity(1);
        }
    }
    if (ShowsFocusRing())
        DrawFocusRing(painter, rect());
}
