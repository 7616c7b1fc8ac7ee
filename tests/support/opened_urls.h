#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// What the desktop was asked to open through Qt (QDesktopServices::openUrl of
// a file URL), recorded instead of opened, for as long as it lives.
namespace pathwick::testkit {

class OpenedUrls : public QObject {
    Q_OBJECT

  public:
    OpenedUrls();
    ~OpenedUrls() override;

    QList<QUrl> urls;

    // The URLs as encoded, every byte of a name that is not UTF-8 kept.
    QList<QByteArray> encoded() const;
    QStringList local_files() const;

  public slots:
    void record(const QUrl& url);
};

}  // namespace pathwick::testkit
