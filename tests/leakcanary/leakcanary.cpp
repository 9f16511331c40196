// Leaks on purpose from a slot that Qt's event loop calls, the way our own code runs, so that
// the suite's leak suppressions are shown to still report such a leak. check_leakcanary.sh
// runs it and expects LeakSanitizer to name this leak.
#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int canaryBytes = 4242;

// Not inlined, so the allocation stack names it.
[[gnu::noinline]] void leakFromQueuedSlot() {
    char *block = new char[canaryBytes];
    block[0] = 1;
    // The only pointer is overwritten before the slot returns.
    block = nullptr;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QTimer::singleShot(0, &application, [] {
        leakFromQueuedSlot();
        QCoreApplication::quit();
    });
    return application.exec();
}
