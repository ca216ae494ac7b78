// The module's entry: Qt started on its own thread, the toolkit the tools
// talk to, alerts, and font metrics from the desktop's font.
#include <libintl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interface/frontend/AlertAnswer.h"
#include "platform/interface/frontend/FrontEnd.h"
#include "platform/interface/qt/module/QtDialogWindow.h"
#include "platform/interface/qt/module/QtUiThread.h"
#include "platform/interface/qt/module/SecretEntryAccessible.h"

namespace {

constexpr float kKitFontSize = 12;  // the kit's plain font, which the desktop's font stands for

// The tools' own words, from their catalogue (the tool bound its domain).
const char* Text(const char* english) { return dgettext("vaultpair", english); }

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Whether a Wayland compositor listens where WAYLAND_DISPLAY says.
bool WaylandAnswers() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return false;
  std::string path = display;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// Whether the Wayland compositor offers a seat (a keyboard, a pointer):
// one with none (a headless one driven through AT-SPI) never makes a window
// active, so the window makes itself active, or no control would ever have
// the focus a screen reader's tool reads and follows.
bool WaylandOffersASeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return true;  // as if it did: Qt's own connection stands
  bool seat = false;
  static const wl_registry_listener listener{
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return seat || !answered;
}

// The connection that asked whether the X server answers, held until Qt has
// its own: a server whose last client leaves resets, and would refuse Qt
// while it does.
struct HeldX {
  xcb_connection_t* connection = nullptr;
  ~HeldX() {
    if (connection) xcb_disconnect(connection);
  }
};

bool XAnswers(HeldX& held) {
  if (!Set("DISPLAY")) return false;
  if (held.connection) return true;
  held.connection = xcb_connect(nullptr, nullptr);
  return xcb_connection_has_error(held.connection) == 0;
}

// Qt stops the whole process when no platform it is given opens, so it is
// given only the displays that answer: Wayland natively, then X; or the
// platforms the user named in QT_QPA_PLATFORM, of those that answer.
std::vector<std::string> PlatformsThatAnswer(HeldX& held) {
  std::vector<std::string> named;
  if (const char* forced = std::getenv("QT_QPA_PLATFORM"); forced && *forced) {
    std::string list = forced;
    for (size_t start = 0; start <= list.size();) {
      const size_t end = std::min(list.find(';', start), list.size());
      if (end > start) named.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  } else {
    named = {"wayland", "xcb"};
  }
  std::vector<std::string> answering;
  for (const std::string& platform : named) {
    const bool wayland = platform.rfind("wayland", 0) == 0;
    if (wayland ? WaylandAnswers() : platform == "xcb" ? XAnswers(held) : true) answering.push_back(platform);
  }
  return answering;
}

QMessageBox::Icon IconOf(alert_type type) {
  switch (type) {
    case B_WARNING_ALERT:
      return QMessageBox::Warning;
    case B_STOP_ALERT:
      return QMessageBox::Critical;
    case B_IDEA_ALERT:
    case B_INFO_ALERT:
      return QMessageBox::Information;
    case B_EMPTY_ALERT:
      break;
  }
  return QMessageBox::NoIcon;
}

// An alert's answer, shared by the waiting thread and the Qt thread.
struct AlertAnswer : frontend::AlertAnswer {
  using frontend::AlertAnswer::AlertAnswer;
  QMessageBox* box = nullptr;  // the Qt thread's alone; null once answered
};

void StopQtAtExit();

// Exit handlers run in the reverse order of their making: stopping Qt is
// made again after Qt made statics of its own (a window, an alert), so that
// its loop ends before those go.
void StopQtFirstAtExit() { std::atexit(StopQtAtExit); }

class Toolkit final : public frontend::Toolkit {
 public:
  Toolkit(QtUiThread* ui, const frontend::StartOptions& options)
      : fUi(ui),
        fProgramName(options.programName),
        fActivatesItself(ui->Backend() == "wayland" && !WaylandOffersASeat()) {
    fUi->Run([&] {
      QIcon icon;
      for (const frontend::Icon& picture : options.icons) {
        if (picture.side <= 0 || picture.rgba.size() != static_cast<size_t>(picture.side * picture.side * 4))
          continue;
        const QImage image(picture.rgba.data(), picture.side, picture.side, picture.side * 4,
                           QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image.copy()));
      }
      if (!icon.isNull()) QApplication::setWindowIcon(icon);
      SecretEntryAccessible::InstallFactory();
    });
  }

  std::string Backend() const override { return fUi->Backend(); }

  std::unique_ptr<frontend::NativeWindow> OpenWindow(const WindowSnapshot& snapshot,
                                                     frontend::WindowHost& host) override {
    auto window = std::make_unique<QtDialogWindow>(*fUi, host, snapshot, fActivatesItself);
    StopQtFirstAtExit();
    return window;
  }

  int RunAlert(const frontend::AlertContent& alert, frontend::AlertHost& host) override {
    if (alert.buttons.empty()) return 0;
    // Shared with the Qt thread's tasks, which may outlive this call: a
    // close for a quit signal can be queued just as the user answers.
    auto answer = std::make_shared<AlertAnswer>(static_cast<int>(alert.buttons.size()));
    const std::string title = alert.title.empty() ? fProgramName : alert.title;
    fUi->Post([alert, answer, title] {
      auto* box =
          new QMessageBox(IconOf(alert.type), FromUtf8(title), FromUtf8(alert.text), QMessageBox::NoButton);
      box->setTextFormat(Qt::PlainText);
      box->setAttribute(Qt::WA_DeleteOnClose);
      // Laid out in the desktop's order by their roles; Enter picks the
      // default, the last, as in the kit's alerts; Escape and the close box
      // are the last too.
      const QString cancel = QString::fromUtf8(Text("Cancel"));
      std::vector<QAbstractButton*> buttons;
      for (size_t i = 0; i < alert.buttons.size(); ++i) {
        const QString label = FromUtf8(alert.buttons[i]);
        const QMessageBox::ButtonRole role = label == cancel                 ? QMessageBox::RejectRole
                                             : i + 1 == alert.buttons.size() ? QMessageBox::AcceptRole
                                                                             : QMessageBox::ActionRole;
        QPushButton* button = box->addButton(label, role);
        button->setAutoDefault(false);
        buttons.push_back(button);
      }
      box->setDefaultButton(static_cast<QPushButton*>(buttons.back()));
      box->setEscapeButton(buttons.back());
      answer->box = box;
      QObject::connect(box, &QMessageBox::finished, box, [box, answer, buttons] {
        answer->box = nullptr;
        const auto found = std::find(buttons.begin(), buttons.end(), box->clickedButton());
        answer->Give(found != buttons.end() ? static_cast<int>(found - buttons.begin()) : -1);
      });
      box->open();
    });
    const int picked = answer->Wait(host, [&] {
      fUi->Post([answer] {
        if (answer->box) answer->box->done(0);
      });
    });
    StopQtFirstAtExit();
    return picked;
  }

  float TextWidth(float size, std::string_view text) override {
    qreal width = 0;
    fUi->Run([&] {
      width = QFontMetricsF(QApplication::font())
                  .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    });
    return static_cast<float>(width) * size / kKitFontSize;
  }

  // The size hints of the widgets the window makes, in the style's pixels.
  frontend::Size PreferredSize(const ViewSnapshot& view) override {
    frontend::Size size{view.frame.Width(), view.frame.Height()};
    fUi->Run([&] {
      const QString label = FromUtf8(view.label);
      QSize hint;
      switch (view.kind) {
        case ViewSnapshot::Kind::kButton:
          hint = QPushButton(label).sizeHint();
          break;
        case ViewSnapshot::Kind::kCheckBox:
          hint = QCheckBox(label).sizeHint();
          break;
        case ViewSnapshot::Kind::kTextEntry:
          hint = QSize(static_cast<int>(size.width) + 1, QLineEdit().sizeHint().height());
          break;
        case ViewSnapshot::Kind::kStatusBar:
          hint = QSize(static_cast<int>(size.width) + 1,
                       QFontMetrics(QApplication::font()).height() + QProgressBar().sizeHint().height());
          break;
        default:
          return;
      }
      size.width = static_cast<float>(hint.width() - 1);
      size.height = static_cast<float>(hint.height() - 1);
    });
    return size;
  }

  void FontExtent(float size, float* ascent, float* descent) override {
    qreal a = 0;
    qreal d = 0;
    fUi->Run([&] {
      const QFontMetricsF metrics(QApplication::font());
      a = metrics.ascent();
      d = metrics.descent();
    });
    if (ascent) *ascent = static_cast<float>(a) * size / kKitFontSize;
    if (descent) *descent = static_cast<float>(d) * size / kKitFontSize;
  }

 private:
  QtUiThread* fUi;
  std::string fProgramName;
  bool fActivatesItself;  // a compositor with no seat never activates a window
};

std::mutex gStartLock;
Toolkit* gToolkit = nullptr;  // lives until the process ends, like Qt
QtUiThread* gUi = nullptr;

// Registered once Qt runs, so it comes before the exit handlers of Qt's own
// statics, made while it started: Qt's loop ends and its thread is joined
// before they go (a running Qt meeting its destroyed statics crashed the
// tool as it exited). Stop() acts once.
void StopQtAtExit() { gUi->Stop(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) frontend::Toolkit* vaultpair_frontend_start(
    int abiVersion, size_t snapshotSize, const frontend::StartOptions* options) {
  if (abiVersion != frontend::kAbiVersion || snapshotSize != sizeof(ViewSnapshot) || !options) return nullptr;
  std::lock_guard lock(gStartLock);
  if (gToolkit) return gToolkit;
  // A process that runs Qt already (a file manager loading a tool as its
  // add-on) owns its application; there can be only one.
  if (QCoreApplication::instance() != nullptr) return nullptr;
  HeldX held;
  QtUiThread* ui = QtUiThread::Start(options->appId, PlatformsThatAnswer(held));
  if (!ui) return nullptr;
  // The launcher's focus tokens are for our first window alone: Qt's X
  // platform took the startup id already; no child inherits either.
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  gToolkit = new Toolkit(ui, *options);
  gUi = ui;
  std::atexit(StopQtAtExit);
  return gToolkit;
}
