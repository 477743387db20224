#include "app/close_guard.h"

#include "app/qt_ports.h"
#include "core/ui_texts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool AskCloseDuringOperation(QWidget* parent, const UiTexts& texts) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("CloseDuringOperation"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(texts.MsgCloseDuringOperation));
    QPushButton* close = box.addButton(ToQString(texts.ButtonCloseAnyway), QMessageBox::AcceptRole);
    close->setObjectName(QStringLiteral("CloseAnyway"));
    QPushButton* keep = box.addButton(ToQString(texts.ButtonKeepWorking), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("KeepWorking"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == close;
}
