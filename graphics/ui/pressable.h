#pragma once
// Controls drawn as pictures or captions that act as buttons: what makes them reachable by the
// keyboard and by screen readers.  A pressable control takes the focus with Tab, is pressed with
// Space or Return, draws a focus ring while it has the focus, and is shown to assistive
// technology as a button (or a page tab) with a press action (app/accessibility.h).
#include <QAccessible>

class QPainter;
class QRect;
class QKeyEvent;
class QWidget;

class IPressable {
public:
    virtual ~IPressable() = default;
    // What a click does; nothing while the control is disabled.
    virtual void Press() = 0;
    // Button, or PageTab for the image tabs.
    virtual QAccessible::Role PressRole() const { return QAccessible::Button; }
    // A page tab shows its page now.
    virtual bool Current() const { return false; }
};

// Makes `control` take the focus by Tab (a mouse click does not move the focus ring onto it).
void MakeKeyboardReachable(QWidget* control);
// Space, Return and Enter press; true when the key was taken.
bool PressByKey(IPressable& pressable, QKeyEvent* event);
// Whether a control that gained the focus for `reason` shows its ring: when the keyboard moved
// the focus there, not when the window merely became active.
bool RingForFocusReason(Qt::FocusReason reason);

// Leaves `control` out of what screen readers see: the caption lying over a button, which
// names that button instead, or a decoration.
void HideFromScreenReaders(QWidget* control);
bool HiddenFromScreenReaders(const QWidget* control);

// The ring drawn inside `rect` of a focused control: light enough for the dark skin, with a
// dark inner line for the light button pictures.
void DrawFocusRing(QPainter& painter, const QRect& rect);
