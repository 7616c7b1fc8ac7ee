#pragma once

#include <QObject>
#include <functional>

class QEvent;

namespace pathwick {

// Event filter that hands one widget's events to a function; the function
// returns true to swallow the event.
class WindowEventHook : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<bool(QEvent*)>;

    WindowEventHook(QObject* watched, Handler handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject* watched_;
    Handler handler_;
};

}  // namespace pathwick
