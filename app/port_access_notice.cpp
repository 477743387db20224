/*
 * Reads the port-access texts for a language and reports port-access problems after each
 * connection check. PortAccessWatch decides from the check's result and the tick count whether to
 * tell the user and whether to check again. Telling builds a diagnosed message. Retrying restarts
 * a single-shot timer that calls the check function.
 */
#include "app/port_access_notice.h"

#include "device/connection_monitor.h"
#include "i18n/language_loader.h"
#include "platform/clock.h"

PortAccessTexts ReadPortAccessTexts(const std::string& iniPath, int languageNumber) {
    return ReadTextTable<PortAccessTexts>(iniPath, languageNumber, kPortAccessTextKeys);
}

PortAccessNotice::PortAccessNotice(QObject* owner, PortAccessTexts texts,
                                   std::function<void()> checkConnection,
                                   std::function<void(const std::u16string&)> tell)
    : owner_(owner), texts_(std::move(texts)), tell_(std::move(tell)) {
    retry_.setSingleShot(true);
    retry_.setInterval(static_cast<int>(PortAccessWatch::kRetryIntervalMs));
    // The timer's timeout calls checkConnection in the owner's context, so the connection ends
    // when the owner is destroyed.
    QObject::connect(&retry_, &QTimer::timeout, owner, std::move(checkConnection));
}

void PortAccessNotice::AfterCheck(const ConnectionResult& result) {
    const PortAccessWatch::Decision decision = watch_.AfterCheck(
        result.Port, result.Open, ClassifyOpenError(result.OpenError), platform::TickCount());
    if (decision.tell) {
        // Looking into /proc takes a moment: only for the one message of a plug-in.
        const std::u16string text =
            PortAccessMessage(DiagnosePortOpenFailure(result.Port, result.OpenError), texts_);
        // A queued call runs tell only after the current check has returned. It captures copies of
        // tell_ and the text, so it does not depend on this object's state at that time.
        QMetaObject::invokeMethod(
            owner_, [tell = tell_, text] { tell(text); }, Qt::QueuedConnection);
    }
    // When no retry is wanted, stopping the timer cancels any retry still pending.
    if (decision.retry)
        retry_.start();
    else
        retry_.stop();
}
