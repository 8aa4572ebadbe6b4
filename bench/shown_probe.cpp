// Preloaded into a Qt program: at the first exposure of a window, writes the
// monotonic clock in nanoseconds to the file descriptor in
// TALONAR_SHOWN_FD and quits the program.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdio>

namespace {

class ShownProbe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!done_ && event->type() == QEvent::Expose && watched->isWindowType()) {
            done_ = true;
            timespec ts{};
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
            if (const char *fd = ::getenv("TALONAR_SHOWN_FD")) {
                char line[32];
                const int n = std::snprintf(line, sizeof line, "%lld\n", ns);
                [[maybe_unused]] ssize_t w = ::write(::atoi(fd), line, static_cast<size_t>(n));
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool done_ = false;
};

void Install() { QCoreApplication::instance()->installEventFilter(new ShownProbe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
