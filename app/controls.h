#pragma once
// Small controls the skinned window is built from: labels that report clicks, and image
// controls whose picture may leave out its key-coloured pixels.
#include "graphics/ui/pressable.h"

#include <QImage>
#include <QLabel>

// A transparent label that reports a left click.  Made keyboard-reachable (MakeKeyboardReachable)
// it is pressed with Space or Return too, draws a focus ring and is a button for screen readers.
class TClickLabel : public QLabel, public IPressable {
    Q_OBJECT
public:
    explicit TClickLabel(QWidget* parent = nullptr);

    void Press() override;
    QAccessible::Role PressRole() const override;
    bool Current() const override { return current_; }
    // An image tab: a page tab for screen readers, current while its page shows.
    void SetPageTab(bool pageTab) { pageTab_ = pageTab; }
    void SetCurrent(bool current);
    // The focus is here and came by the keyboard.
    bool ShowsFocusRing() const { return hasFocus() && ring_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool pressed_ = false;
    bool pageTab_ = false;
    bool current_ = false;
    bool ring_ = false;
};

// An image control: shows its picture (the label's pixmap, which the bitmap factory's image
// control draws) as it is, also while disabled.  In transparent mode the pixels that have the
// transparent colour are left out, so the skin shows through there; that colour is the
// picture's bottom-left pixel unless one is set.  While disabled the picture is drawn greyed
// and faint, so a control that cannot be used now looks so.
class TImageControl : public TClickLabel {
    Q_OBJECT
public:
    explicit TImageControl(QWidget* parent = nullptr);

    void SetTransparent(bool transparent);
    bool Transparent() const { return transparent_; }
    void SetTransparentColor(QRgb color);

    // The picture as shown, with the transparent pixels left out.
    QImage ShownPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool transparent_ = false;
    bool fixedKey_ = false;
    QRgb key_ = 0;
    mutable qint64 cachedKey_ = 0;
    mutable bool cachedTransparent_ = false;
    mutable QImage cached_;
};
