#include "platform/interface/qt/module/QtUiThread.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QObject>
#include <QOpenGLContext>

#include <condition_variable>
#include <mutex>

#include "platform/support/PostAndWait.h"

namespace {

std::thread::id gUiThread;
// Kept, never deleted (see Stop()); reachable from here once its thread ended.
QApplication* gApplication = nullptr;
QtMessageHandler gDefaultHandler = nullptr;

// Only the Qt thread uses Qt; what another thread makes it say is the
// process's exit destroying Qt's statics there, which is nobody's business.
constexpr int kAddressWaitMs = 2000;  // how long a silent session bus may hold up the start

// Qt 5's AT-SPI bridge asks the session for the accessibility bus's address
// without waiting, and is switched on by a zero timer as soon as a screen
// reader is said to run: when that timer comes before the answer (a loaded
// machine), the bridge starts with no bus and stays deaf for good. So the
// bridge is made now, the same question asked again and waited for (the
// session answers in order, so the bridge's answer has come too), and that
// answer handed to the bridge before the loop runs any timer. On X a root
// window property gives the address at once; on Wayland this is the only way.
void AnswerTheBridgeFirst() {
  QAccessible::isActive();  // makes the bridge, which asks
  QDBusMessage question =
      QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  QDBusConnection::sessionBus().call(question, QDBus::Block, kAddressWaitMs);
  QCoreApplication::sendPostedEvents();
}

void QuietOffThread(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (std::this_thread::get_id() != gUiThread && type != QtFatalMsg) return;
  gDefaultHandler(type, context, message);
}

}  // namespace

QtUiThread* QtUiThread::Start(const std::string& appId, const std::vector<std::string>& platforms) {
  if (platforms.empty()) return nullptr;
  std::mutex startLock;
  std::condition_variable started;
  bool ready = false;
  auto* self = new QtUiThread;
  std::thread thread([&, self] {  // self outlives Start(), whose locals go once it returns
    // QApplication keeps argc and argv for the life of the process. The
    // program name makes the instance half of X's WM_CLASS; -platform lists
    // only displays that answered, so Qt never aborts for want of one.
    static std::string name = appId;
    static std::string platformList;
    for (const std::string& platform : platforms)
      platformList += (platformList.empty() ? "" : ";") + platform;
    static char platformSwitch[] = "-platform";
    static char* argv[] = {name.data(), platformSwitch, platformList.data(), nullptr};
    static int argc = 3;
    // The application id is what a desktop matches against its entries: the
    // Wayland app id and the class half of WM_CLASS come from these.
    QCoreApplication::setApplicationName(QString::fromStdString(appId));
    QGuiApplication::setDesktopFileName(QString::fromStdString(appId));
    // Each screen's own scale (and QT_SCALE_FACTOR), fractional ones kept.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    gUiThread = std::this_thread::get_id();
    gDefaultHandler = qInstallMessageHandler(QuietOffThread);
    gApplication = new QApplication(argc, argv);
    gApplication->setQuitOnLastWindowClosed(false);
    AnswerTheBridgeFirst();
    // Made now, so that it outlives the loop at the exit: every window's
    // destruction asks it, and an alert closed at the exit read it destroyed.
    QOpenGLContext::currentContext();
    self->fContext = new QObject;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
      self->fBackend = "wayland";
    else if (platform == QLatin1String("xcb"))
      self->fBackend = "x11";
    {
      std::lock_guard lock(startLock);
      ready = true;
      started.notify_one();  // under the lock: Start()'s locals end once we let go
    }
    QApplication::exec();
    // The application stays: the process's exit has begun, and deleting it
    // now would meet statics of Qt's that are gone.
    QCoreApplication::sendPostedEvents();  // the tasks queued before Stop()
  });
  self->fThreadId = thread.get_id();
  {
    std::unique_lock lock(startLock);
    started.wait(lock, [&] { return ready; });
  }
  self->fThread = std::move(thread);
  return self;
}

void QtUiThread::Stop() {
  if (fStopped.exchange(true) || IsUiThread()) return;
  QMetaObject::invokeMethod(
      fContext, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  fThread.join();
}

void QtUiThread::Post(std::function<void()> task) {
  if (fStopped) return;
  QMetaObject::invokeMethod(fContext, std::move(task), Qt::QueuedConnection);
}

void QtUiThread::Run(const std::function<void()>& task) {
  if (IsUiThread()) {
    task();
    return;
  }
  if (fStopped) return;
  PostAndWait([this](std::function<void()> work) { Post(std::move(work)); }, task);
}
