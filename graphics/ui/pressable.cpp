/*
 * Free helpers that give picture and caption controls button behaviour. They let Tab reach the
 * control and keys press it, mark it hidden from screen readers with a widget property, decide
 * when the focus ring shows and draw that ring.
 */
#include "graphics/ui/pressable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariant>
#include <QWidget>

void MakeKeyboardReachable(QWidget* control) {
    control->setFocusPolicy(Qt::TabFocus);
}

bool PressByKey(IPressable& pressable, QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Any modifier except the keypad flag that keypad Enter carries rejects the key, so
        // Ctrl+Return or Shift+Space stay with other handlers.
        if (event->modifiers() & ~Qt::KeypadModifier)
            return false;
        pressable.Press();
        return true;
    default:
        return false;
    }
}

namespace {
const char kHiddenProperty[] = "quillonHiddenFromScreenReaders";
} // namespace

void HideFromScreenReaders(QWidget* control) {
    // A dynamic property; on a control never marked, reading it gives an empty QVariant, whose
    // toBool is false.
    control->setProperty(kHiddenProperty, true);
}

bool HiddenFromScreenReaders(const QWidget* control) {
    return control->property(kHiddenProperty).toBool();
}

bool RingForFocusReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}

void DrawFocusRing(QPainter& painter, const QRect& rect) {
    // Save and restore give the caller back its pen, brush and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(QColor(255, 213, 74), 3));
    painter.drawRoundedRect(outer, 6, 6);
    painter.setPen(QPen(QColor(16, 34, 63), 1));
    painter.drawRoundedRect(outer.adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
    painter.restore();
}
