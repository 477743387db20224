// The start-up reference: a bare frameless Qt window of the main window's size that draws one
// line of text, and reports its first paint the way the program does (QUILLON_REPORT_FIRST_PAINT).
// tools/startup_metrics.py starts it side by side with the program.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

class BareWindow final : public QWidget {
public:
    BareWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) { resize(956, 737); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawText(20, 40, QStringLiteral("Start-up reference window"));
        if (reported_)
            return;
        reported_ = true;
        const char* flag = std::getenv("QUILLON_REPORT_FIRST_PAINT");
        if (!flag || std::strcmp(flag, "1") != 0)
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "first-paint %lld\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stderr);
    }

private:
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    return QApplication::exec();
}
