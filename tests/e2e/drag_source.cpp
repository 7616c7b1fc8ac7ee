// A file manager's drag, reduced to what matters here: a window titled
// "drag source" that, when the mouse is pressed in it, drags the files named
// on its command line as text/uri-list over XDND, as Dolphin or Nautilus do.
//   drag_source FILE...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource : public QLabel {
  public:
    explicit DragSource(QList<QUrl> files) : QLabel("drag me"), files_(std::move(files)) {
        setWindowTitle("drag source");
        setFixedSize(200, 120);
        setAlignment(Qt::AlignCenter);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(files_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    }

  private:
    QList<QUrl> files_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Each name's bytes percent-encoded, as GLib and KIO write a file URL:
    // a name need not be UTF-8, and Qt's arguments() would decode it.
    QList<QUrl> files;
    for (int i = 1; i < argc; ++i) {
        files << QUrl::fromEncoded("file://" + QByteArray(argv[i]).toPercentEncoding("/"));
    }
    DragSource window(files);
    window.show();
    return app.exec();
}
