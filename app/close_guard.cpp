/*
 * Shows a modal plain-text question with two named buttons and reports whether the close button
 * was clicked. Keep-working is both the default and the escape button, so Return, Escape or
 * closing the box all return false.
 */
#include "app/close_guard.h"

#include "app/qt_ports.h"
#include "core/ui_texts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool AskCloseDuringOperation(QWidget* parent, const UiTexts& texts) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("CloseDuringOperation"));
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(texts.MsgCloseDuringOperation));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse); // as every message of the program
    QPushButton* close = box.addButton(ToQString(texts.ButtonCloseAnyway), QMessageBox::AcceptRole);
    close->setObjectName(QStringLiteral("CloseAnyway"));
    QPushButton* keep = box.addButton(ToQString(texts.ButtonKeepWorking), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("KeepWorking"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // The clicked button is compared instead of exec's result, because custom buttons give exec no
    // standard code.
    return box.clickedButton() == close;
}
